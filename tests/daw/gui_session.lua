-- SPDX-License-Identifier: GPL-3.0-or-later
-- Makes a session for Ardour's GUI: one MIDI track with Tonvale's VST3 build,
-- one with its LV2 build, then saves and prints each
-- track's and Tonvale's processor ids, which name their plug-in windows.
--   ardour7-lua gui_session.lua SESSION_DIR

local dir = arg[1]
local name = "tonvale-gui"

local function find_plugin (kind)
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.name == "Tonvale" and info.type == kind then
			return info
		end
	end
	error ("Ardour does not list Tonvale as " .. tostring (kind))
end

assert (create_session (dir, name, 48000), "could not create the session")
local midi, audio = ARDOUR.DataType ("midi"), ARDOUR.DataType ("audio")
for _, format in ipairs ({ "VST3", "LV2" }) do
	local kind = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local tracks = Session:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (audio, 2), true,
		find_plugin (kind), nil, nil, 1, "Tonvale " .. format, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "no MIDI track")
	local track = tracks:front ()
	-- The LV2 build is a MIDI plug-in, not an instrument: found by its name.
	local tonvale = nil
	local i = 0
	while tonvale == nil and not track:nth_processor (i):isnil () do
		if track:nth_processor (i):display_name () == "Tonvale" then
			tonvale = track:nth_processor (i)
		end
		i = i + 1
	end
	assert (tonvale, "Tonvale is not on the track")
	print (string.format ("window %s %s %s", format, track:to_stateful ():id ():to_s (),
		tonvale:to_stateful ():id ():to_s ()))
end
assert (Session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
close_session ()
print ("saved")
