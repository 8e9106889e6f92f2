-- Headless check of the LV2 plug-in in Ardour (ardour7-lua): a session with
-- one stereo track fed by the dummy backend's sine, the plug-in on it; it
-- must process, and its settings must survive save and restore.
--   ardour7-lua ardour-lv2-check.lua   (SESSION_DIR in the environment)
local uri = "urn:qen:ferrotone-dorn"
local dir = os.getenv("SESSION_DIR")
local name = "dorn-check"
local failures, passes = 0, 0
local function check(ok, what)
  if ok then passes = passes + 1 else failures = failures + 1 end
  print((ok and "ok   " or "FAIL ") .. what)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave")

local function feed(track)
  AudioEngine:start(false)
  track:input():audio(0):connect("system:capture_1")
  track:input():audio(1):connect("system:capture_2")
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
end

-- The track's peak (dB) over half a second, once the settings have settled.
local function peak(track)
  ARDOUR.LuaAPI.usleep(1000000)
  track:peak_meter():reset_max()
  ARDOUR.LuaAPI.usleep(500000)
  return track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
end

-- Parameter numbers among the plug-in's inputs: the audio ports come first.
local settings = { [0] = 1.0, [5] = 0.75, [8] = 0.25, [15] = 0.5 }  -- Enable, Drive, Level, OverSmp

local s = create_session(dir, name, 48000)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true):front()
feed(track)
local p = ARDOUR.LuaAPI.new_plugin(s, uri, ARDOUR.PluginType.LV2, "")
check(not p:isnil(), "the plug-in loads")
if p:isnil() then os.exit(1) end
check(track:add_processor_by_index(p, 0, nil, true) == 0, "it goes on the track")

local bypassed = peak(track)
check(bypassed > -30 and bypassed < 0, string.format("program 0 passes the input through (%.1f dB)", bypassed))
for which, value in pairs(settings) do ARDOUR.LuaAPI.set_processor_param(p, which, value) end
local active = peak(track)
check(math.abs(active - bypassed) > 1, string.format("the chain processes (%.1f dB)", active))

check(s:save_state("", false, false, false, false, false) == 0, "the session saves")
close_session()

s = load_session(dir, name)
check(s ~= nil, "the session loads again")
if not s then os.exit(1) end
track = s:route_by_name("Guitar"):to_track()
feed(track)
p = track:nth_plugin(0)
check(not p:isnil() and p:display_name() ~= "", "the plug-in is restored on the track")
for which, value in pairs(settings) do
  local ok = false
  local got = ARDOUR.LuaAPI.get_processor_param(p, which, ok)
  check(got == value, string.format("parameter %d restored (%s, saved %s)", which, tostring(got), tostring(value)))
end
local restored = peak(track)
check(math.abs(restored - bypassed) > 1, string.format("the restored chain processes (%.1f dB)", restored))
ARDOUR.LuaAPI.set_processor_param(p, 0, 0.0)
local off = peak(track)
check(math.abs(off - bypassed) < 0.5, string.format("Enable Off passes the input through again (%.1f dB)", off))
close_session()

print(string.format("ardour: %d passed, %d failed", passes, failures))
os.exit(failures == 0 and 0 or 1)
