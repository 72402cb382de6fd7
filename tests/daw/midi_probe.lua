-- SPDX-License-Identifier: GPL-3.0-or-later

ardour {
	["type"]    = "dsp",
	name        = "Tonvale MIDI Probe",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "Tonvale Audio",
	description = [[Test fixture: passes everything through and records each MIDI event that reaches it in shared memory, where the session script reads it.]]
}

-- Shared memory, as 32-bit integers:
--   [0] clearings the session script asked for  [1] clearings done
--   [2] events recorded since the last clearing  [3] samples processed since
--   [4] the most events seen in one cycle since
--   [5 ...] one record per event: sample, status, data 1, data 2
-- Only the probe writes [1] onwards, so a clearing never races a cycle.
local capacity = 65536
local fields = 4
local header = 5

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (header + capacity * fields)
	self:shmem ():clear ()
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)

	local shm = self:shmem ()
	local asked = shm:atomic_get_int (0)
	if shm:atomic_get_int (1) ~= asked then
		shm:atomic_set_int (2, 0)
		shm:atomic_set_int (3, 0)
		shm:atomic_set_int (4, 0)
		shm:atomic_set_int (1, asked)
	end
	local count = shm:atomic_get_int (2)
	local clock = shm:atomic_get_int (3)
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if ib ~= ARDOUR.ChanMapping.Invalid then
		local records = shm:to_int (header):array ()
		local in_cycle = 0
		for _, event in ipairs (bufs:get_midi (ib):table ()) do
			-- A split cycle hands over the whole buffer with an offset.
			local time = event:time ()
			if time >= offset and time < offset + n_samples then
				in_cycle = in_cycle + 1
			end
			if count < capacity and time >= offset and time < offset + n_samples then
				local bytes = event:buffer ():array ()
				local size = event:size ()
				local base = count * fields
				records[base + 1] = clock + time - offset
				records[base + 2] = bytes[1]
				records[base + 3] = size > 1 and bytes[2] or -1
				records[base + 4] = size > 2 and bytes[3] or -1
				count = count + 1
			end
		end
		if in_cycle > shm:atomic_get_int (4) then
			shm:atomic_set_int (4, in_cycle)
		end
	end
	shm:atomic_set_int (3, clock + n_samples)
	shm:atomic_set_int (2, count)
end
