-- Makes the session that scripts/ardour-editor-screenshot.sh opens in
-- Ardour's GUI: one stereo track with the plug-in on it (PLUGIN_ID, the
-- VST2 name or the LV2 URI, of PLUGIN_TYPE, LXVST or LV2). Prints the ids
-- of the track and of the plug-in, which name the plug-in's window in the
-- session's window state.
--   ardour7-lua ardour-editor-session.lua   (SESSION_DIR, PLUGIN_ID, PLUGIN_TYPE in the environment)
local dir, name = os.getenv("SESSION_DIR"), "dorn-editor"
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(dir, name, 48000)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true):front()
-- VST2 through the scanner's cache of its folder, LV2 through LV2_PATH.
local id, kind = os.getenv("PLUGIN_ID"), os.getenv("PLUGIN_TYPE")
local p = ARDOUR.LuaAPI.new_plugin(s, id, ARDOUR.PluginType[kind], "")
assert(not p:isnil(), "Ardour does not find the plug-in " .. id)
assert(track:add_processor_by_index(p, 0, nil, true) == 0, "the plug-in does not go on the track")
print("route " .. track:to_stateful():id():to_s())
print("processor " .. p:to_stateful():id():to_s())
assert(s:save_state("", false, false, false, false, false) == 0, "the session does not save")
close_session()
