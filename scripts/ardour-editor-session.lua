-- Makes the session that scripts/ardour-editor-screenshot.sh opens in
-- Ardour's GUI: one stereo track with the VST2 plug-in on it. Prints the
-- ids of the track and of the plug-in, which name the plug-in's window in
-- the session's window state.
--   ardour7-lua ardour-editor-session.lua   (SESSION_DIR in the environment)
local dir, name = os.getenv("SESSION_DIR"), "dorn-editor"
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(dir, name, 48000)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true):front()
-- Found through the scanner's cache of the VST2 folder.
local p = ARDOUR.LuaAPI.new_plugin(s, "Ferrotone Dorn x64", ARDOUR.PluginType.LXVST, "")
assert(not p:isnil(), "the VST2 plug-in is not in Ardour's plug-in cache")
assert(track:add_processor_by_index(p, 0, nil, true) == 0, "the plug-in does not go on the track")
print("route " .. track:to_stateful():id():to_s())
print("processor " .. p:to_stateful():id():to_s())
assert(s:save_state("", false, false, false, false, false) == 0, "the session does not save")
close_session()
