-- Lists the VST2 (LXVST) plug-ins Ardour knows, one "lxvst NAME" line each.
-- Run by scripts/ardour-vst-path-check.sh with the search path under test.
for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == ARDOUR.PluginType.LXVST then print("lxvst " .. p.name) end
end
