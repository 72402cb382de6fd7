-- SPDX-License-Identifier: GPL-3.0-or-later

-- Plays Tonvale in headless Ardour and checks the notes it sends on.
--   ardour7-lua session.lua create|reload|reload-old VST3|LV2 SESSION_DIR 7   (or ardour8-lua … 8)
-- create: builds a session with a MIDI track whose instrument is Tonvale and a
--   region of keys, checks the defaults and changes made through Ardour's own
--   controls, sets the settings to keep, and saves.
-- reload: opens the saved session and checks that the kept settings came back.
-- reload-old: the same for a session saved by an earlier version, whose LV2
--   state held the settings apart from any control port: only the sound is
--   checked, as Ardour's controls show the ports.
-- Every check plays the region twice: rolling the transport in real time and
-- bouncing the track offline. A probe right after Tonvale records what it sent.

local phase, format, dir, ardour_major = arg[1], arg[2], arg[3], tonumber (arg[4])
local session_name = "tonvale"
local rate = 48000

-- The region's keys, a quarter beat apart from the second quarter beat on,
-- each held for an eighth of a beat. At 120 bpm a quarter beat is 6000 samples.
local keys = { 59, 60, 61, 63, 64, 66, 69, 72 }
local ticks_per_beat = 1920
local spacing, held = 6000, 3000
local region_end = (#keys + 2) * spacing

-- What each key plays (false: nothing) under each group of settings.
-- The custom scale's toggles: off, holding the notes of Minor.
local interval_names = { "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd", "Perfect 4th", "Tritone",
	"Perfect 5th", "Minor 6th", "Major 6th", "Minor 7th", "Major 7th" }
local custom_defaults = { custom = 0, interval1 = 0, interval2 = 1, interval3 = 1, interval4 = 0, interval5 = 1,
	interval6 = 0, interval7 = 1, interval8 = 1, interval9 = 0, interval10 = 1, interval11 = 0 }
local function with_custom (settings, custom)
	local all = {}
	for id, value in pairs (custom_defaults) do all[id] = value end
	for id, value in pairs (custom or {}) do all[id] = value end
	for id, value in pairs (settings) do all[id] = value end
	return all
end

local defaults = {
	what = "C minor on the white keys (the defaults)",
	settings = with_custom ({ root = 0, scale = 1, layout = 0, octave = 0 }),
	notes = { 58, 60, false, false, 63, false, 68, 72 },
}
local major = {
	what = "C major on the white keys, after a scale change",
	settings = with_custom ({ root = 0, scale = 0, layout = 0, octave = 0 }),
	notes = { 59, 60, false, false, 64, false, 69, 72 },
}
local major_up = {
	what = "C major an octave up, after an octave change",
	settings = with_custom ({ root = 0, scale = 0, layout = 0, octave = 1 }),
	notes = { 71, 72, false, false, 76, false, 81, 84 },
}
-- Automation overrides the octave: 0 from the start, +1 from halfway between
-- the second key's release and the third key's press.
local automation_step = 2 * spacing + held + (spacing - held) / 2
local automated = {
	what = "C major with the octave automated from 0 to +1",
	notes = { 59, 60, false, false, 76, false, 81, 84 },
}
-- A custom scale with a major third instead of the minor one: C Mixolydian b6.
local custom_scale = { custom = 1, interval3 = 0, interval4 = 1 }
local custom = {
	what = "a custom scale, C minor with a major third",
	settings = with_custom ({ root = 0, scale = 1, layout = 0, octave = 0 }, custom_scale),
	notes = { 58, 60, false, false, 64, false, 68, 72 },
}
-- The settings kept are D Dorian; the custom scale is off, its toggles moved
-- away from their defaults so that a reopened session must bring them back.
local kept = {
	what = "D Dorian on all keys an octave down (the settings saved)",
	settings = with_custom ({ root = 2, scale = 2, layout = 2, octave = -1 },
		{ interval1 = 1, interval5 = 0, interval6 = 1, interval11 = 1 }),
	notes = { 48, 50, 52, 55, 57, 60, 65, 71 },
}
-- A step of the scale on its automation lane, from C minor to C major, at
-- the fifth key's press (30000) or a tick after it: Ardour keeps MIDI and
-- automation in beats, and a tick (1/1920 beat) is 12.5 samples here, so no
-- step or press can stand one sample apart. Ardour 8 splits a plug-in's
-- cycle at each automation point, so a step is exact: the press at the step
-- plays C major, the press a tick before it C minor. Ardour 7 splits none for
-- a plug-in with a MIDI input (its LV2Plugin::requires_fixed_sized_buffers)
-- and hands it each control's value at the start of a block: a step takes
-- effect from the first block that starts at or after it, never early, at
-- most a block late. The bounce's blocks are 8192 samples long, so there the
-- fifth key (in the block from 24576) plays C minor either way, and the
-- seventh (in the block from 40960) C major.
local tick = 12.5
local scale_steps = {
	{
		at = 5 * spacing,
		what = "a step of the scale at a press",
		exact = { 58, 60, false, false, 64, false, 69, 72 },
		block_late = { 58, 60, false, false, 63, false, 69, 72 },
	},
	{
		at = 5 * spacing + math.ceil (tick),
		what = "a step of the scale a tick after a press",
		exact = { 58, 60, false, false, 63, false, 69, 72 },
		block_late = { 58, 60, false, false, 63, false, 69, 72 },
	},
}
-- The same steps for the custom scale turned on: from C minor to the custom
-- scale above, which plays 64 for the fifth key and 68 for the seventh.
local custom_steps = {
	{
		at = 5 * spacing,
		what = "the custom scale turned on at a press",
		exact = { 58, 60, false, false, 64, false, 68, 72 },
		block_late = { 58, 60, false, false, 63, false, 68, 72 },
	},
	{
		at = 5 * spacing + math.ceil (tick),
		what = "the custom scale turned on a tick after a press",
		exact = { 58, 60, false, false, 63, false, 68, 72 },
		block_late = { 58, 60, false, false, 63, false, 68, 72 },
	},
}
local setting_order = { "root", "scale", "layout", "octave", "custom" }
local setting_steps = { root = 11, scale = 13, layout = 2, octave = 6, custom = 1 }
for n = 1, 11 do
	setting_order[#setting_order + 1] = "interval" .. n
	setting_steps["interval" .. n] = 1
end

local failures = 0
local function fail (message)
	failures = failures + 1
	print ("FAILED: " .. message)
end

-- Helpers ---------------------------------------------------------------------

local function wait_for (condition, seconds)
	local waited = 0
	while not condition () and waited < seconds do
		sleep (0.05)
		waited = waited + 0.05
	end
	return condition ()
end

local function find_plugin ()
	local wanted = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local found = nil
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.name == "Tonvale" and info.type == wanted then
			assert (found == nil, "Ardour lists Tonvale twice as " .. format)
			found = info
		end
	end
	assert (found, "Ardour does not list Tonvale as " .. format)
	return found
end

local function find_processor (track, label)
	local i = 0
	while true do
		local proc = track:nth_processor (i)
		if proc:isnil () then
			return nil
		end
		if proc:display_name () == label then
			return proc
		end
		i = i + 1
	end
end

-- Ardour's own controls for the four settings, named as the plug-in names
-- them: VST3 parameters hold normalised values, LV2 control ports plain ones.
local function tonvale_controls (insert)
	local automatable = insert:to_automatable ()
	local controls = {}
	local names = { Root = "root", Scale = "scale", Keys = "layout", Octave = "octave", ["Custom scale"] = "custom",
		["Switch keys"] = "switches" }
	for n, name in ipairs (interval_names) do
		names[name] = "interval" .. n
	end
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		if not control:isnil () then
			local id = names[control:name ()]
			if id then
				controls[id] = control
			end
		end
	end
	for _, id in ipairs (setting_order) do
		assert (controls[id], "Ardour offers no control for " .. id)
	end
	return controls
end

local function to_control_value (id, value)
	if format == "VST3" then
		local offset = id == "octave" and 3 or 0
		return (value + offset) / setting_steps[id]
	end
	return value
end

local function from_control_value (id, value)
	if format == "VST3" then
		local offset = id == "octave" and 3 or 0
		return math.floor (value * setting_steps[id] + 0.5) - offset
	end
	return math.floor (value + 0.5)
end

local function describe_event (time, status, data1, data2)
	local kind = status & 0xf0
	local names = { [0x80] = "note off", [0x90] = "note on", [0xa0] = "poly pressure", [0xb0] = "controller",
		[0xc0] = "program", [0xd0] = "pressure", [0xe0] = "pitch bend" }
	local text = string.format ("%8d  %02x %3d %3d", time, status, data1, data2)
	if names[kind] then
		text = text .. string.format ("  %s, channel %d", names[kind], (status & 0x0f) + 1)
	end
	return text
end

-- The probe's records, described, and the note events among them as
-- "ch1 on 60 v100" or "ch1 off 60", each with its sample.
local function read_probe (shm)
	local count = shm:atomic_get_int (2)
	local records = shm:to_int (5):array ()
	local all, notes = {}, {}
	for i = 0, count - 1 do
		local time, status, data1, data2 = records[i * 4 + 1], records[i * 4 + 2], records[i * 4 + 3], records[i * 4 + 4]
		all[#all + 1] = describe_event (time, status, data1, data2)
		local kind = status & 0xf0
		if kind == 0x90 and data2 > 0 then
			notes[#notes + 1] = { time = time, text = string.format ("ch%d on %d v%d", (status & 0x0f) + 1, data1, data2) }
		elseif kind == 0x80 or kind == 0x90 then
			notes[#notes + 1] = { time = time, text = string.format ("ch%d off %d", (status & 0x0f) + 1, data1) }
		end
	end
	return all, notes
end

-- The probe clears itself in its next cycle; the engine runs it while the
-- transport stands too.
local function clear_probe (shm)
	local asked = shm:atomic_get_int (0) + 1
	shm:atomic_set_int (0, asked)
	if not wait_for (function () return shm:atomic_get_int (1) == asked end, 5) then
		error ("the probe does not run")
	end
end

-- Waits until the engine has run the given number of whole cycles, each
-- after the last: a clearing is done at the start of the probe's next cycle.
-- Counted in cycles, not seconds, so that a busy machine gets as many.
local function wait_for_cycles (shm, cycles)
	for _ = 0, cycles do
		clear_probe (shm)
	end
end

-- Every key that plays a note sends its note on at its sample and its note off
-- an eighth of a beat later, on channel 1 with the region's velocity.
local function expected_notes (case)
	local notes = {}
	for i, key in ipairs (keys) do
		local note = case.notes[i]
		if note then
			notes[#notes + 1] = { time = i * spacing, text = string.format ("ch1 on %d v100", note) }
			notes[#notes + 1] = { time = i * spacing + held, text = string.format ("ch1 off %d", note) }
		end
	end
	return notes
end

-- Compares what the probe saw with the case. The probe counts samples from
-- the cycle it cleared in, some time before the take began, so times are
-- compared from the first event on.
local function compare (case, how, shm)
	local all, notes = read_probe (shm)
	local expected = expected_notes (case)
	local problem = nil
	if #notes ~= #expected then
		problem = string.format ("%d note events, expected %d", #notes, #expected)
	else
		local shift = notes[1].time - expected[1].time
		for i, want in ipairs (expected) do
			local got = notes[i]
			if got.text ~= want.text or got.time ~= want.time + shift then
				problem = string.format ("event %d is %s at %d, expected %s at %d",
					i, got.text, got.time - shift, want.text, want.time)
				break
			end
		end
	end
	if problem then
		fail (case.what .. ", " .. how .. ": " .. problem)
		print ("  expected (sample, event):")
		for _, want in ipairs (expected) do
			print (string.format ("%10d  %s", want.time, want.text))
		end
		print ("  what Tonvale sent (sample, status, data, meaning):")
		for _, line in ipairs (all) do
			print ("  " .. line)
		end
	else
		print (string.format ("ok: %s, %s: %d note events", case.what, how, #notes))
	end
end

local function locate_start (shm)
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	wait_for (function () return Session:transport_stopped () and Session:transport_sample () == 0 end, 5)
	-- Idle cycles deliver what the locate set (automation values among it).
	wait_for_cycles (shm, 8)
end

-- Plays the region twice and compares both takes with the case: bounced
-- offline from the start, then rolling in real time from the start.
local function check_playback (case, track, probe_shm, probe)
	locate_start (probe_shm)
	clear_probe (probe_shm)
	track:bounce_range (0, region_end, ARDOUR.InterThreadInfo (), probe, true, "bounce", false)
	compare (case, "bounced offline", probe_shm)

	locate_start (probe_shm)
	clear_probe (probe_shm)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	if not wait_for (function () return Session:transport_sample () > region_end end, 10) then
		fail (case.what .. ": the transport did not roll")
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_for (function () return Session:transport_stopped () end, 5)
	compare (case, "rolling in real time", probe_shm)
end

local function check_controls (case, controls)
	for _, id in ipairs (setting_order) do
		local value = from_control_value (id, controls[id]:get_value ())
		if case.settings[id] == nil then
			error (case.what .. " names no value for " .. id)
		end
		if value ~= case.settings[id] then
			fail (string.format ("%s: Ardour's control for %s reads %d (%s), expected %d",
				case.what, id, value, tostring (controls[id]:get_value ()), case.settings[id]))
		end
	end
end

-- Steps on the control's automation lane ({ sample, value } each), played
-- back. A VST3 plug-in takes a block's automation from the block's start (JUCE
-- 7's wrapper), and an offline bounce's blocks are 8192 samples long, so the
-- octave's step sits where no key sounds for longer than that: the third and
-- fourth keys are black and play nothing on the white keys.
-- Without a setting's id the values are the control's own.
local function automate (control, id, steps)
	local list = control:alist ()
	list:set_interpolation (Evoral.InterpolationStyle.Discrete)
	for _, step in ipairs (steps) do
		list:add (Temporal.timepos_t (step[1]), id and to_control_value (id, step[2]) or step[2], false, false)
	end
	control:set_automation_state (ARDOUR.AutoState.Play)
end

local function stop_automation (control)
	control:set_automation_state (ARDOUR.AutoState.Off)
	control:alist ():clear_list ()
end

local function set_controls (controls, settings, shm)
	for _, id in ipairs (setting_order) do
		if settings[id] ~= nil then
			controls[id]:set_value (to_control_value (id, settings[id]), PBD.GroupControlDisposition.NoGroup)
		end
	end
	-- The plug-in takes the change in the next engine cycles.
	wait_for_cycles (shm, 8)
end

-- The region: Ardour 7's Lua API cannot make a MIDI source, so an offline
-- bounce of the still empty track gives an empty MIDI region to write into.
local function add_region (track)
	local region = track:bounce_range (0, region_end, ARDOUR.InterThreadInfo (), ARDOUR.LuaAPI.nil_proc (), false, "keys", false)
	assert (not region:isnil (), "no MIDI region")
	local model = region:to_midiregion ():midi_source (0):model ()
	local command = model:new_note_diff_command ("keys")
	local quarter = ticks_per_beat / 4
	for i, key in ipairs (keys) do
		command:add (ARDOUR.LuaAPI.new_noteptr (0, Temporal.Beats (0, i * quarter), Temporal.Beats (0, quarter / 2), key, 100))
	end
	model:apply_command (Session, command)
	track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false)
end

-- The test runner copies the bundle under test into TONVALE_PLUGIN_DIR and
-- shows Ardour no other; the plug-in's binary that this process mapped must
-- come from there, not from a copy installed elsewhere.
local function check_loaded_binary ()
	local folder = assert (os.getenv ("TONVALE_PLUGIN_DIR"), "TONVALE_PLUGIN_DIR is not set") .. "/"
	local binary = format == "VST3" and "/Tonvale.so" or "/tonvale_dsp.so"
	local paths = {}
	for line in io.lines ("/proc/self/maps") do
		local path = line:match ("%s(/.*)$")
		if path and path:sub (-#binary) == binary and not paths[path] then
			paths[path] = true
			if path:sub (1, #folder) ~= folder then
				fail ("Ardour loaded " .. path .. ", not the bundle in " .. folder)
			else
				-- ardour_test.py tells Ardour's own start-up faults from ours by this line.
				print ("Tonvale is loaded from " .. path)
			end
		end
	end
	if next (paths) == nil then
		fail ("no " .. binary:sub (2) .. " is loaded")
	end
end

-- An expressive controller's performance, bounced offline in Ardour's long
-- blocks on the Tonvale track, with a player in place of the region: a probe
-- before Tonvale records what Ardour hands it, the one after it what it
-- sends. Every note comes out rewritten on its channel, and each channel's
-- pitch bend, pressure and timbre end where the player's did. The settings
-- are the kept ones: D Dorian on all keys, an octave down. (A second track
-- made here now and then made Ardour 7.3 register its ports twice and abort.)
local mpe_notes = { [59] = 48, [60] = 50, [64] = 57, [69] = 65, [72] = 71 }
local mpe_length = 48000
local mpe_bypass_at = 20000
-- In the take's own samples, a bounce block (8192) after the bypass, which
-- the VST3 build takes from a block's start, and just after one of the
-- player's points (400 + 128 n), so that its fifteen presses fit before the next.
local mpe_second_press = 28068

-- Ardour's control for the plug-in's own bypass, which it automates in place:
-- the VST3 build's "Bypass" (1 bypasses), the LV2 build's "Enabled" (0 does).
local function bypass_control (insert)
	local automatable = insert:to_automatable ()
	local wanted = format == "VST3" and "Bypass" or "Enabled"
	local names = {}
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		if not control:isnil () then
			if control:name () == wanted then
				return control, format == "VST3" and 0 or 1, format == "VST3" and 1 or 0
			end
			names[#names + 1] = control:name ()
		end
	end
	error ("Ardour offers no control " .. wanted .. " among " .. table.concat (names, ", "))
end

-- The note events after Tonvale pair up: each release ends a note that
-- sounds, and nothing sounds at the end.
local function unpaired_notes (notes)
	local sounding, problems = {}, {}
	for n, note in ipairs (notes) do
		local id = string.format ("channel %d note %d", note.channel, note.key)
		if note.kind == 0x90 and note.velocity > 0 then
			if sounding[id] then
				problems[#problems + 1] = string.format ("event %d starts %s again while it sounds", n, id)
			end
			sounding[id] = true
		else
			if not sounding[id] then
				problems[#problems + 1] = string.format ("event %d ends %s, which does not sound", n, id)
			end
			sounding[id] = nil
		end
	end
	for id in pairs (sounding) do
		problems[#problems + 1] = id .. " still sounds at the end"
	end
	return problems
end

local function last_expression (shm)
	local count = shm:atomic_get_int (2)
	local records = shm:to_int (5):array ()
	local last, notes = {}, {}
	for i = 0, count - 1 do
		local status, data1, data2 = records[i * 4 + 2], records[i * 4 + 3], records[i * 4 + 4]
		local kind, channel = status & 0xf0, (status & 0x0f) + 1
		if kind == 0x80 or kind == 0x90 then
			notes[#notes + 1] = { kind = kind, channel = channel, key = data1, velocity = data2 }
		elseif kind == 0xe0 or kind == 0xd0 or kind == 0xb0 then
			local name = string.format ("%02x/%d", status, kind == 0xb0 and data1 or -1)
			last[name] = kind == 0xb0 and data2 or string.format ("%d %d", data1, data2)
		end
	end
	return last, notes, count
end

-- The takes of the expressive performance, each bounced on its own. A take
-- is its lead-in (the engine's own cycles it plays before the bounce starts,
-- in which Tonvale hears the presses) and the seed of its values. The first
-- is the stream that once lost its releases in an Ardour 8 bounce; the seeds
-- after it come from TONVALE_MPE_SEEDS (comma-separated), or from the clock,
-- and each take prints how to play it again.
local function mpe_takes ()
	local takes = {
		{ lead_in = 1, seed = 0, what = "the stream that lost its releases in Ardour 8" },
		-- The same, bypassed from the middle of its expression on, with a
		-- second key pressed on each channel while bypassed: those sound as
		-- they are, and every release, in full blocks, ends the note its
		-- press started.
		{ lead_in = 1, seed = 0, bypass_at = mpe_bypass_at, second_press = mpe_second_press,
			what = "the same stream, bypassed from sample " .. mpe_bypass_at .. " on, second keys pressed then" },
	}
	local seeds = os.getenv ("TONVALE_MPE_SEEDS")
	if not seeds or seeds == "" then
		local now = os.time ()
		seeds = string.format ("%d,%d", now % 99999 + 1, (now * 7919) % 99999 + 1)
	end
	for seed in seeds:gmatch ("%d+") do
		seed = tonumber (seed)
		takes[#takes + 1] = { lead_in = seed % 4, seed = seed, what = "seed " .. seed }
	end
	return takes
end

local function check_mpe_take (take, track, shms)
	local player_shm, in_shm, out_shm = shms.player, shms.probe_in, shms.probe_out
	local cycle = Session:get_block_size ()
	local label = string.format ("mpe-%d-%d%s", take.lead_in, take.seed, take.bypass_at and "-bypassed" or "")
	local replay = take.seed > 0 and string.format ("again with TONVALE_MPE_SEEDS=%d", take.seed) or "played in every run"

	-- A point every 128 samples on each of fifteen channels, 350 events a
	-- second on each: more than any hand makes, and all that Ardour's memory
	-- pool for a script's DSP lets the player send.
	player_shm:atomic_set_int (2, 128)
	player_shm:atomic_set_int (3, 0)
	player_shm:atomic_set_int (4, take.lead_in * cycle)
	player_shm:atomic_set_int (5, take.seed)
	player_shm:atomic_set_int (8, 0)
	player_shm:atomic_set_int (9, 0)
	player_shm:atomic_set_int (10, take.second_press or 0)

	locate_start (in_shm)
	clear_probe (in_shm)
	clear_probe (out_shm)
	player_shm:atomic_set_int (0, player_shm:atomic_get_int (0) + 1)
	if not wait_for (function () return player_shm:atomic_get_int (6) == 2 end, 10) then
		fail ("MPE take " .. label .. ": the player did not play its lead-in")
		return
	end
	if take.bypass_at then
		automate (shms.bypass, nil, { { 0, shms.processing }, { take.bypass_at, shms.bypassed } })
	end
	track:bounce_range (0, mpe_length, ARDOUR.InterThreadInfo (), shms.probe_out_proc, true, label, false)
	wait_for (function () return player_shm:atomic_get_int (6) == 0 end, 5)
	if take.bypass_at then
		stop_automation (shms.bypass)
		shms.bypass:set_value (shms.processing, PBD.GroupControlDisposition.NoGroup)
	end

	local sent, notes_sent, densest_sent = player_shm:atomic_get_int (3), player_shm:atomic_get_int (8), player_shm:atomic_get_int (9)
	local last_in, notes_in, count_in = last_expression (in_shm)
	local last_out, notes_out, count_out = last_expression (out_shm)
	local densest_in, densest_out = in_shm:atomic_get_int (4), out_shm:atomic_get_int (4)
	print (string.format ("MPE take %s (%s; lead-in %d samples in cycles of %d, seed %d; %s):",
		label, take.what, player_shm:atomic_get_int (7), cycle, take.seed, replay))
	print (string.format ("  the player sent %d events (%d note events, at most %d in one cycle); %d entered Tonvale (%d note events, at most %d in one block); %d came out (%d note events, at most %d in one block)",
		sent, notes_sent, densest_sent, count_in, #notes_in, densest_in, count_out, #notes_out, densest_out))

	local ok = true
	local function mpe_fail (message)
		ok = false
		fail ("MPE take " .. label .. " (" .. replay .. "): " .. message)
	end
	local expected_notes = take.second_press and 60 or 30
	if #notes_in ~= expected_notes then
		mpe_fail (string.format ("%d note events reached Tonvale, expected %d", #notes_in, expected_notes))
	end
	if #notes_out ~= #notes_in then
		mpe_fail (string.format ("%d note events came out of Tonvale for %d in", #notes_out, #notes_in))
	else
		for n, got in ipairs (notes_out) do
			local want = notes_in[n]
			-- A key pressed while bypassed sounds as it is.
			local note = mpe_notes[want.key] or want.key
			if got.kind ~= (want.kind == 0x90 and want.velocity > 0 and 0x90 or 0x80) or got.channel ~= want.channel
				or got.key ~= note then
				mpe_fail (string.format ("note event %d is %02x channel %d note %d, for key %d on channel %d",
					n, got.kind, got.channel, got.key, want.key, want.channel))
				break
			end
		end
	end
	for _, problem in ipairs (unpaired_notes (notes_out)) do
		mpe_fail (problem)
	end
	-- Ardour 7.3 passes on no channel pressure from a VST3 plug-in's output
	-- (JUCE's VST3 hosting receives Tonvale's), so there the pressure streams
	-- are only counted in.
	local streams = 0
	for name, value in pairs (last_in) do
		streams = streams + 1
		if format == "VST3" and name:match ("^d") then
			value = last_out[name]
		end
		if last_out[name] ~= value then
			mpe_fail (string.format ("%s ends at %s, the player's at %s", name, tostring (last_out[name]), tostring (value)))
		end
	end
	if streams ~= 45 then
		mpe_fail (string.format ("%d expression streams reached Tonvale, expected 45", streams))
	end
	if ok then
		print ("ok: MPE take " .. label .. ": every note rewritten on its channel" .. (take.bypass_at and " (those pressed while bypassed as they are)" or "")
			.. ", each ended once, every channel's expression at its last value")
	end
end

local function check_mpe (track, tonvale, probe_out)
	local player = ARDOUR.LuaAPI.new_luaproc (Session, "Tonvale MPE Player")
	local probe_in = ARDOUR.LuaAPI.new_luaproc (Session, "Tonvale MIDI Probe")
	assert (not player:isnil () and not probe_in:isnil (), "no MPE fixtures")
	assert (track:add_processor_by_index (probe_in, 0, nil, true) == 0, "could not add the probe before Tonvale")
	assert (track:add_processor_by_index (player, 0, nil, true) == 0, "could not add the player")
	local i = 0
	while not track:nth_processor (i):sameinstance (player) do
		i = i + 1
	end
	assert (track:nth_processor (i + 1):sameinstance (probe_in) and track:nth_processor (i + 2):sameinstance (tonvale)
		and track:nth_processor (i + 3):sameinstance (probe_out), "the MPE fixtures are out of order")

	local shms = {
		player = player:to_insert ():plugin (0):to_luaproc ():shmem (),
		probe_in = probe_in:to_insert ():plugin (0):to_luaproc ():shmem (),
		probe_out = probe_out:to_insert ():plugin (0):to_luaproc ():shmem (),
		probe_out_proc = probe_out,
	}
	shms.bypass, shms.processing, shms.bypassed = bypass_control (tonvale)
	for _, take in ipairs (mpe_takes ()) do
		check_mpe_take (take, track, shms)
	end
end

-- Phases -----------------------------------------------------------------------

-- Each step on the control's lane, from one value to another, played: exact
-- where Ardour splits the plug-in's cycle at automation points (Ardour 8, the
-- LV2 build), a block at a time where it does not (Ardour 7, LV2); what the
-- VST3 build makes of it is printed, not checked.
local function check_steps (track, shm, probe, control, id, from, to, steps)
	for _, step in ipairs (steps) do
		-- Two points, as a longer list on a lane is read wrong by Ardour 8
		-- itself: its own evaluation puts a step between two others late.
		automate (control, id, { { 0, from }, { step.at, to } })
		if format == "LV2" and ardour_major >= 8 then
			check_playback ({ what = step.what .. ", exact", notes = step.exact }, track, shm, probe)
		elseif format == "LV2" then
			locate_start (shm)
			clear_probe (shm)
			track:bounce_range (0, region_end, ARDOUR.InterThreadInfo (), probe, true, "bounce", false)
			compare ({ what = step.what .. ", a block at a time", notes = step.block_late }, "bounced offline", shm)
		else
			locate_start (shm)
			clear_probe (shm)
			track:bounce_range (0, region_end, ARDOUR.InterThreadInfo (), probe, true, "bounce", false)
			local _, notes = read_probe (shm)
			local played = {}
			for _, note in ipairs (notes) do
				if note.text:match (" on ") then
					played[#played + 1] = note.text:match ("on (%d+)")
				end
			end
			print (string.format ("VST3, %s (%d), bounced: %s", step.what, step.at, table.concat (played, " ")))
		end
		stop_automation (control)
	end
end

-- Switch keys: a region from bar 3 whose zone key D2 (the next named scale)
-- stands on bar 4's line, A3 a tick before it and A4 a tick after it. The
-- zone key never comes out; A3 plays C minor's A flat, A4 C Dorian's A, each
-- at its own sample, in an offline bounce. Ardour reads the VST3's Scale as
-- Dorian afterwards, as the plug-in told it; an LV2 plug-in cannot write
-- its input port, which keeps Minor.
local function check_switch_keys (track, shm, probe, controls)
	local beat = 4 * spacing
	local bar = 4 * beat
	local from, to = 2 * bar, 3 * bar + beat
	local region = track:bounce_range (from, to, ARDOUR.InterThreadInfo (), ARDOUR.LuaAPI.nil_proc (), false, "switch", false)
	assert (not region:isnil (), "no MIDI region for the switch keys")
	local model = region:to_midiregion ():midi_source (0):model ()
	local command = model:new_note_diff_command ("switch")
	local length = Temporal.Beats (0, ticks_per_beat / 8)
	command:add (ARDOUR.LuaAPI.new_noteptr (0, Temporal.Beats (3, ticks_per_beat - 1), length, 57, 100))
	command:add (ARDOUR.LuaAPI.new_noteptr (0, Temporal.Beats (4, 0), length, 38, 100))
	command:add (ARDOUR.LuaAPI.new_noteptr (0, Temporal.Beats (4, 1), length, 69, 100))
	model:apply_command (Session, command)
	track:playlist ():add_region (region, Temporal.timepos_t (from), 1, false)

	set_controls (controls, { scale = 1 }, shm)
	controls.switches:set_value (1, PBD.GroupControlDisposition.NoGroup)
	wait_for_cycles (shm, 8)
	locate_start (shm)
	clear_probe (shm)
	track:bounce_range (from, to, ARDOUR.InterThreadInfo (), probe, true, "bounce", false)

	local all, notes = read_probe (shm)
	local texts = {}
	for _, note in ipairs (notes) do
		texts[#texts + 1] = note.text
	end
	local got = table.concat (texts, ", ")
	local wanted = "ch1 on 56 v100, ch1 on 69 v100, ch1 off 56, ch1 off 69"
	-- Two ticks apart: 25 samples, each press rounded to its own sample.
	local apart = #notes == 4 and notes[2].time - notes[1].time or nil
	if got ~= wanted or not apart or apart < 24 or apart > 26 then
		fail (string.format ("switch keys, bounced offline: %s, %s samples apart; expected %s, 25 apart",
			got, tostring (apart), wanted))
		for _, line in ipairs (all) do
			print ("  " .. line)
		end
	else
		print (string.format ("ok: switch keys, bounced offline: D2 on bar 4's line switched C minor to C Dorian between A3 and A4, %d samples apart", apart))
	end

	if format == "VST3" then
		local dorian = function () return from_control_value ("scale", controls.scale:get_value ()) == 2 end
		if not wait_for (dorian, 10) then
			fail ("after the switch, Ardour reads the VST3's Scale as " .. tostring (controls.scale:get_value ()) .. ", not Dorian")
		else
			print ("ok: after the bounce, Ardour reads the VST3's Scale as Dorian")
		end
	end

	controls.switches:set_value (0, PBD.GroupControlDisposition.NoGroup)
	track:playlist ():remove_region (region)
	wait_for_cycles (shm, 8)
end

local function create ()
	assert (create_session (dir, session_name, rate), "could not create the session")
	local midi, audio = ARDOUR.DataType ("midi"), ARDOUR.DataType ("audio")
	local tracks = Session:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (audio, 2), true,
		find_plugin (), nil, nil, 1, "Tonvale", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "no MIDI track")
	local track = tracks:front ()
	local tonvale = find_processor (track, "Tonvale")
	assert (tonvale, "Tonvale is not on the track")
	check_loaded_binary ()

	local probe = ARDOUR.LuaAPI.new_luaproc (Session, "Tonvale MIDI Probe")
	assert (not probe:isnil (), "no probe")
	-- Index 1 among the processors a user sees: right after the instrument.
	assert (track:add_processor_by_index (probe, 1, nil, true) == 0, "could not add the probe")
	local i = 0
	while not track:nth_processor (i):sameinstance (tonvale) do
		i = i + 1
	end
	assert (track:nth_processor (i + 1):sameinstance (probe), "the probe is not right after Tonvale")
	add_region (track)

	local shm = probe:to_insert ():plugin (0):to_luaproc ():shmem ()
	local controls = tonvale_controls (tonvale)

	check_controls (defaults, controls)
	check_playback (defaults, track, shm, probe)

	set_controls (controls, { scale = major.settings.scale }, shm)
	check_controls (major, controls)
	check_playback (major, track, shm, probe)

	set_controls (controls, { octave = major_up.settings.octave }, shm)
	check_controls (major_up, controls)
	check_playback (major_up, track, shm, probe)

	automate (controls.octave, "octave", { { 0, 0 }, { automation_step, 1 } })
	check_playback (automated, track, shm, probe)
	stop_automation (controls.octave)

	set_controls (controls, { octave = 0 }, shm)
	check_steps (track, shm, probe, controls.scale, "scale", 1, 0, scale_steps)

	set_controls (controls, { scale = 1 }, shm)
	set_controls (controls, custom_scale, shm)
	check_controls (custom, controls)
	check_playback (custom, track, shm, probe)
	check_steps (track, shm, probe, controls.custom, "custom", 0, 1, custom_steps)
	set_controls (controls, custom_defaults, shm)

	-- The LV2 build's presets, Ardour's list of them: Hirajoshi turns the
	-- custom scale on with its notes and leaves the rest as it was.
	if format == "LV2" then
		local plugin = tonvale:to_insert ():plugin (0)
		local preset = plugin:preset_by_label ("Hirajoshi")
		if not preset or not preset.valid then
			fail ("Ardour lists no preset Hirajoshi")
		else
			plugin:load_preset (preset)
			wait_for_cycles (shm, 8)
			check_controls ({ what = "the preset Hirajoshi", settings = with_custom ({ root = 0, scale = 1, layout = 0,
				octave = 0 }, { custom = 1, interval2 = 1, interval3 = 1, interval5 = 0, interval7 = 1, interval8 = 1,
				interval10 = 0 }) }, controls)
			print ("ok: Ardour lists the preset Hirajoshi, which sets the custom scale's controls")
		end
		set_controls (controls, custom_defaults, shm)
	end

	check_switch_keys (track, shm, probe, controls)

	set_controls (controls, kept.settings, shm)
	check_controls (kept, controls)
	check_playback (kept, track, shm, probe)

	assert (Session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
	-- After the save, so that the saved session holds no player.
	check_mpe (track, tonvale, probe)
end

local function reload (old)
	assert (load_session (dir, session_name), "could not load the session")
	local track = Session:route_by_name ("Tonvale"):to_track ()
	assert (not track:isnil (), "no Tonvale track")
	local tonvale = find_processor (track, "Tonvale")
	assert (tonvale, "Tonvale is not on the track")
	check_loaded_binary ()
	local probe = find_processor (track, "Tonvale MIDI Probe")
	assert (probe, "no probe")

	if not old then
		check_controls (kept, tonvale_controls (tonvale))
	end
	check_playback (kept, track, probe:to_insert ():plugin (0):to_luaproc ():shmem (), probe)
end

if phase == "create" then
	create ()
elseif phase == "reload" or phase == "reload-old" then
	reload (phase == "reload-old")
else
	error ("unknown phase " .. tostring (phase))
end
close_session ()

if failures > 0 then
	error (string.format ("%s %s: %d checks failed", format, phase, failures))
end
print (string.format ("PASSED: %s %s", format, phase))
