-- A project round trip in Ardour, run headless by ardour7-lua on the Dummy backend: a session
-- with one stereo track through one Brevik class, exported, saved, closed, reopened and exported
-- again. The two renders must be the same, sample for sample.
--
-- ardour7-lua roundtrip.lua WORKDIR CLASS PARAMETER VALUE LEFT.wav RIGHT.wav FRAMES FORMAT PLUGINDIR [REFERENCE.wav]
--
-- LEFT.wav and RIGHT.wav are the two channels of the stereo file, as an import into the
-- session's folder leaves them (mono, 48 kHz, 32-bit float); FRAMES is their length. FORMAT is
-- "vst3" or "lv2"; the plug-in must come from PLUGINDIR, Ardour's VST3 path or LV2_PATH
-- (roundtrip.sh points it at the build's bundle). REFERENCE.wav, when given, is another format's
-- first render of the same class and settings, which the first render must equal sample for sample.
-- PARAMETER is set to VALUE in its own unit just before the first export, while the plug-in
-- rests on silence, so that the value reaches it a moment before the sound. The renders
-- are WORKDIR/first.wav and WORKDIR/second.wav; the last line printed is "renders identical" or
-- says where they differ, and ardour7-lua exits with status 1 on any failure.

io.stdout:setvbuf("no")

local workdir, class, parameter, value, left, right, frames, format, plugindir, reference = table.unpack(arg, 1, 10)
value = tonumber(value)
frames = math.tointeger(tonumber(frames))
assert(workdir and class and parameter and value and left and right and frames and plugindir and
  (format == "vst3" or format == "lv2"), "usage: WORKDIR CLASS PARAMETER VALUE LEFT RIGHT FRAMES vst3|lv2 PLUGINDIR")
local pluginType = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2

local rate = 48000
local sessionDir = workdir .. "/session"
local name = "roundtrip"
-- The export preset (32-bit float WAV) that roundtrip.sh puts in Ardour's configuration folder.
local presetID = "6d0c0f4e-3b1a-4f7e-9a52-b7e1c0a4d921"

-- A Lua error ends ardour7-lua with status 1 after closing down cleanly (os.exit would not).
local function fail(message) error("FAIL: " .. message, 0) end

local function readFile(path)
  local f = io.open(path, "rb")
  if not f then fail("cannot read " .. path) end
  local data = f:read("a")
  f:close()
  return data
end

local function writeFile(path, data)
  local f = io.open(path, "wb")
  if not f then fail("cannot write " .. path) end
  f:write(data)
  f:close()
end

local function basename(path) return path:match("([^/]+)$") end

-- Lua cannot import a file into a headless session, so the session file is given what an
-- import of the stereo file leaves: its two channels among the session's audio files, one
-- source each, a whole-file region of both and a copy of it at 0 in the track's playlist.
local function importStereo()
  local audiofiles = sessionDir .. "/interchange/" .. basename(sessionDir) .. "/audiofiles/"
  local names = {basename(left), basename(right)}
  writeFile(audiofiles .. names[1], readFile(left))
  writeFile(audiofiles .. names[2], readFile(right))

  local file = sessionDir .. "/" .. name .. ".ardour"
  local xml = readFile(file)
  local counter = tonumber(xml:match('id%-counter="(%d+)"'))
  if not counter then fail("no id-counter in " .. file) end
  local src = {counter + 1, counter + 2}
  local whole, used = counter + 3, counter + 4
  xml = xml:gsub('id%-counter="%d+"', 'id-counter="' .. (counter + 10) .. '"', 1)

  local sources = {}
  for c = 1, 2 do
    sources[c] = string.format('    <Source name="%s" type="audio" flags="" id="%d" natural-position="a0" captured-for="" channel="0" origin="" gain="1"/>', names[c], src[c])
  end
  -- Times are superclock ticks (282240000 a second), "a" marking audio time; a length is a
  -- distance at a position.
  local length = frames * (282240000 // rate)
  local function region(id, regionName, wholeFile)
    return string.format('<Region name="%s" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="%d" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0" start="a0" length="a%d@a0" sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" reg-group="-1" envelope-active="0" default-fade-in="1" default-fade-out="1" fade-in-active="1" fade-out-active="1" scale-amplitude="1" id="%d" type="audio" first-edit="nothing" source-0="%d" source-1="%d" master-source-0="%d" master-source-1="%d" channels="2"/>',
      regionName, wholeFile, length, id, src[1], src[2], src[1], src[2])
  end
  local n
  xml, n = xml:gsub("<Sources/>", "<Sources>\n" .. sources[1] .. "\n" .. sources[2] .. "\n  </Sources>", 1)
  if n ~= 1 then fail("no empty <Sources/> in " .. file) end
  xml, n = xml:gsub("<Regions/>", "<Regions>\n    " .. region(whole, "tone", 1) .. "\n  </Regions>", 1)
  if n ~= 1 then fail("no empty <Regions/> in " .. file) end
  xml, n = xml:gsub('(<Playlist [^>]-type="audio"[^>]-)/>', function(open)
    return open .. ">\n      " .. region(used, "tone.1", 0) .. "\n    </Playlist>"
  end, 1)
  if n ~= 1 then fail("no empty audio playlist in " .. file) end
  writeFile(file, xml)
end

local function onlyTrack()
  local found = {}
  for t in Session:get_tracks():iter() do found[#found + 1] = t end
  if #found ~= 1 then fail("expected one track, found " .. #found) end
  return found[1]:to_track()
end

local function brevikInsert(track)
  local proc = track:nth_plugin(0)
  if proc:isnil() then fail("the track has no plug-in") end
  local plugin = proc:to_insert():plugin(0)
  if plugin:name() ~= class then fail("the track's plug-in is " .. plugin:name() .. ", not " .. class) end
  -- Ardour gives an LV2 plug-in no path; there LV2_PATH holds only the build's bundle.
  local path = plugin:get_info().path
  if format == "vst3" and path:sub(1, #plugindir + 1) ~= plugindir .. "/" then
    fail("the plug-in came from " .. path .. ", not " .. plugindir)
  end
  return proc, plugin
end

-- Ardour works out its latency compensation on threads of its own after a plug-in is added or a
-- session is loaded; an export started before it is done lines the track up at another latency.
-- So each export waits until the track's latency is the plug-in's, the session's pre-roll covers
-- it, and both have stayed so for half a second.
local function waitForLatency()
  local track = onlyTrack()
  local want = brevikInsert(track):to_insert():signal_latency()
  local last, same = -1, 0
  for _ = 1, 300 do
    local preroll = Session:worst_latency_preroll()
    if want > 0 and track:signal_latency() == want and preroll >= want then
      same = preroll == last and same + 1 or 0
      if same >= 5 then return end
      last = preroll
    end
    ARDOUR.LuaAPI.usleep(100000)
  end
  fail(string.format("Ardour's latency did not settle: track %d, pre-roll %d, plug-in %d", track:signal_latency(),
    Session:worst_latency_preroll(), want))
end

-- The silence Ardour plays before an export (2 s unless configured): short here, so that a value
-- sent just before an export reaches the plug-in a moment before the sound, as a host's
-- scheduling may put a change late in its pre-roll.
ARDOUR.config():set_export_preroll(0.02)

-- Exports the range. The plug-in rests first on the silence the stopped session plays (it comes
-- to rest after 1.25 s of it); `beforeSound`, if given, runs just before the export starts.
local function export(renderName, beforeSound)
  waitForLatency()
  ARDOUR.LuaAPI.usleep(1500000)
  local e = Session:simple_export()
  e:set_name(renderName)
  e:set_folder(workdir)
  e:set_range(0, frames)
  if not e:set_preset(presetID) then fail("no export preset " .. presetID) end
  if beforeSound then beforeSound() end
  if not e:run_export() then fail("export of " .. renderName .. " failed") end
end

-- Runs `body` on an open session and closes it. Every Lua reference to the session's objects
-- (tracks, plug-ins, the export) has to be gone before the session is: one collected later
-- would free into a session that no longer exists. So each phase keeps its references in its
-- own function, and they are collected before the close.
local function withSession(open, body)
  if not open() then fail("cannot open the session in " .. sessionDir) end
  local ok, err = pcall(body)
  collectgarbage()
  collectgarbage()
  close_session()
  if not ok then error(err, 0) end
end

local index = nil

-- A new session with one stereo track, given the stereo file.
withSession(function() return create_session(sessionDir, name, rate) end, function()
  local track = Session:new_audio_track(2, 2, nil, 1, "Tone", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front()
  -- Ardour connects a new track to the master bus from a thread of its own, which may not have
  -- run yet when the session is saved: the track would be saved unconnected, and export nothing.
  local out, master = track:output(), Session:master_out():input()
  for i = 0, 1 do
    local to = master:audio(i):name()
    if not out:audio(i):connected_to(to) and out:audio(i):connect(to) ~= 0 then fail("cannot connect the track to " .. to) end
  end
  Session:save_state("", false, false, false, false, false)
end)
importStereo()

-- The plug-in on the track, one parameter set, exported and saved.
withSession(function() return load_session(sessionDir, name) end, function()
  local track = onlyTrack()
  if track:playlist():n_regions() ~= 1 then fail("the stereo file did not reach the track") end
  local proc = ARDOUR.LuaAPI.new_plugin(Session, class, pluginType, "")
  if proc:isnil() then fail("Ardour did not find the " .. format .. " class " .. class) end
  if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot add " .. class .. " to the track") end
  local _, plugin = brevikInsert(track)
  -- The Lua calls number the plug-in's controls (n), the descriptors its ports (id): an LV2
  -- plug-in's audio ports come first.
  for n = 0, plugin:parameter_count() - 1 do
    local id, refs = plugin:nth_parameter(n, true)
    if refs[2] and plugin:parameter_is_input(id) then
      local _, pd = plugin:get_parameter_descriptor(id, ARDOUR.ParameterDescriptor())
      if pd[2].label == parameter then index = n end
    end
  end
  if not index then fail(class .. " has no parameter " .. parameter) end
  -- The value reaches the plug-in while it rests, about a tenth of a second before the sound;
  -- the reopened project has it from the start. What follows the silence must not differ.
  export("first", function()
    if not ARDOUR.LuaAPI.set_processor_param(proc, index, value) then fail("cannot set " .. parameter) end
  end)
  Session:save_state("", false, false, false, false, false)
end)

-- Reopened and exported again.
withSession(function() return load_session(sessionDir, name) end, function()
  local proc = brevikInsert(onlyTrack())
  local now = ARDOUR.LuaAPI.get_processor_param(proc, index, true)
  if math.abs(now - value) > 1e-3 * math.max(1, math.abs(value)) then
    fail(parameter .. " reopened as " .. now .. ", not " .. value)
  end
  export("second")
end)

-- The two renders, sample for sample: 32-bit float WAV, the samples in the "data" chunk.
local function samples(path)
  local data = readFile(path)
  if data:sub(1, 4) ~= "RIFF" or data:sub(9, 12) ~= "WAVE" then fail(path .. " is no WAV file") end
  local at = 13
  while at + 8 <= #data do
    local id, size = data:sub(at, at + 3), string.unpack("<I4", data, at + 4)
    if id == "data" then return data:sub(at + 8, at + 7 + size) end
    at = at + 8 + size + (size % 2)
  end
  fail(path .. " has no data chunk")
end

local a, b = samples(workdir .. "/first.wav"), samples(workdir .. "/second.wav")
local want = frames * 2 * 4
if #a ~= want or #b ~= want then
  fail(string.format("render lengths %d and %d bytes, expected %d", #a, #b, want))
end
-- The plug-in shaped the render: its left channel is not the input's.
local input = samples(left)
local shaped = false
for i = 0, frames - 1 do
  if a:sub(8 * i + 1, 8 * i + 4) ~= input:sub(4 * i + 1, 4 * i + 4) then
    shaped = true
    break
  end
end
if not shaped then fail("the first render is the input: the plug-in did nothing") end
local energy, first, differing, worst, worstAt = 0, nil, 0, 0, 0
for i = 0, frames * 2 - 1 do
  local x = string.unpack("<f", a, 4 * i + 1)
  energy = energy + x * x
  if a:sub(4 * i + 1, 4 * i + 4) ~= b:sub(4 * i + 1, 4 * i + 4) then
    local d = math.abs(x - string.unpack("<f", b, 4 * i + 1))
    first = first or i
    differing = differing + 1
    if d > worst then worst, worstAt = d, i end
  end
end
local rms = math.sqrt(energy / (frames * 2))
if rms < 0.01 then fail(string.format("the first render is almost silent (RMS %.3g)", rms)) end
if first then
  fail(string.format("the renders differ in %d of %d samples, from frame %d (%.2f ms) on; largest difference %.3g (%.1f dB FS) at frame %d",
    differing, frames * 2, first // 2, (first // 2) * 1000 / rate, worst, 20 * math.log(worst, 10), worstAt // 2))
end
local alike = ""
if reference then
  local r = samples(reference)
  local from, count = nil, 0
  for i = 0, frames * 2 - 1 do
    if a:sub(4 * i + 1, 4 * i + 4) ~= r:sub(4 * i + 1, 4 * i + 4) then
      from = from or i
      count = count + 1
    end
  end
  if #r ~= #a or from then
    fail(string.format("the render differs from %s in %d of %d samples, from frame %s on", reference, count, frames * 2,
      from and tostring(from // 2) or "the end"))
  end
  alike = ", equal to " .. reference
end
print(string.format("renders identical (%d frames, RMS %.1f dB FS%s)", frames, 20 * math.log(rms, 10), alike))
