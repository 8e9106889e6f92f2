-- Lists the VST2 (LXVST) plug-ins Ardour knows, one "lxvst NAME" line each,
-- from a session of its own on the dummy backend (Ardour's plug-in lists
-- need one). Run by scripts/ardour-vst-path-check.sh with the search path
-- under test.
--   ardour7-lua ardour-vst-path-check.lua   (SESSION_DIR in the environment)
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(os.getenv("SESSION_DIR"), "dorn-vst-path", 48000)
assert(s, "no session")
for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == ARDOUR.PluginType.LXVST then print("lxvst " .. p.name) end
end
close_session()
