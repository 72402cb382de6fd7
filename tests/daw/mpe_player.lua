-- SPDX-License-Identifier: GPL-3.0-or-later

ardour {
	["type"]    = "dsp",
	name        = "Tonvale MPE Player",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "Tonvale Audio",
	description = [[Test fixture: plays what an expressive controller sends, once each time the session script asks, in place of its input.]]
}

-- An expressive (MPE) controller: one held key on each of channels 2 to 16,
-- each with its own pitch bend, channel pressure and timbre (controller 74)
-- moving every few samples.
-- Shared memory, as 32-bit integers: [0] takes the session script asked for,
-- [1] takes begun; [2] the samples between points of one channel; [3]
-- events sent; [4] the samples of the take to play before the bounce (its
-- lead-in, in the engine's own cycles); [5] the seed of the values; [6] the
-- take's state (0 idle, 1 in its lead-in, 2 waiting for the bounce, 3
-- playing); [7] the samples played before the bounce; [8] note events sent;
-- [9] the most events sent in one cycle; [10] the sample of the take at
-- which each channel presses a second key, two octaves above its first, held
-- with it to the end (0: none).
-- The take waits after its lead-in until a cycle of a bounce's length comes,
-- so that where its events fall among the cycles depends on the lead-in
-- alone: with one cycle of 1024 samples it is the stream that lost its
-- releases in an Ardour 8 bounce (2505 events, at most 465 in a cycle).
local keys = { 59, 60, 64, 69, 72 }
local first_point, last_point, release = 400, 40000, 41000
local bounce_cycle = 8192
-- Ardour 8 gives a script's MIDI output 8 KiB a cycle, about 540 short
-- messages, and prints a stack trace for every event past that.
local max_events = 500
-- Samples since the take began, or -1 between takes.
local clock = -1
local offset = 0

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (11)
	self:shmem ():clear ()
end

local function key_of (channel)
	return keys[(channel - 2) % #keys + 1]
end

-- Ardour gives a script's DSP a small memory pool of its own, so events go
-- straight into the output table, in time order: the key presses come before
-- the first point, the releases after the last.
local function run (n_samples)
	local shm = self:shmem ()
	local asked = shm:atomic_get_int (0)
	if shm:atomic_get_int (1) ~= asked then
		shm:atomic_set_int (1, asked)
		clock = 0
		-- The seed moves every value, the same way for every point.
		offset = shm:atomic_get_int (5) % 128
		shm:atomic_set_int (6, 1)
	end
	if clock < 0 then
		return
	end
	local state = shm:atomic_get_int (6)
	if state ~= 3 and clock >= shm:atomic_get_int (4) then
		if n_samples ~= bounce_cycle then
			shm:atomic_set_int (7, clock)
			shm:atomic_set_int (6, 2)
			return
		end
		shm:atomic_set_int (6, 3)
	end

	local count, note_events = 0, 0
	local function send (time, a, b, c)
		count = count + 1
		midiout[count] = { time = time, data = c and { a, b, c } or { a, b } }
	end

	local from, to = clock, clock + n_samples
	-- In time order: each channel's keys (offsets from its first) at once.
	local function notes (at, status, velocity, aboves)
		for channel = 2, 16 do
			if at + channel >= from and at + channel < to then
				for _, above in ipairs (aboves or { 0 }) do
					send (at + channel - from + 1, status | (channel - 1), key_of (channel) + above, velocity or 80 + channel)
					note_events = note_events + 1
				end
			end
		end
	end

	notes (100, 0x90)
	-- The second keys go in among the points in time order (Ardour passes a
	-- script's events on in the order given), so the take puts them between two.
	local second = shm:atomic_get_int (10)
	local second_sent = second <= 0
	local step = math.max (1, shm:atomic_get_int (2))
	local first = math.max (0, (from - first_point + step - 1) // step)
	local last = (math.min (to - 1, last_point) - first_point) // step
	-- Only so many points fit one cycle's buffer, and a bounce's cycles are
	-- long: a cycle with more plays every stride-th of them.
	local stride = math.max (1, math.ceil ((last - first + 1) * 45 / (max_events - 30)))
	for i = first, last, stride do
		local at = first_point + i * step - from + 1
		if not second_sent and first_point + i * step > second + 16 then
			notes (second, 0x90, nil, { 24 })
			second_sent = true
		end
		for channel = 2, 16 do
			local status = channel - 1
			send (at, 0xe0 | status, (i * 7 + channel + offset) % 128, 64 + (i + channel) % 32)
			send (at, 0xd0 | status, (i * 3 + channel + offset) % 128)
			send (at, 0xb0 | status, 74, (i * 5 + channel + offset) % 128)
		end
	end
	if not second_sent then
		notes (second, 0x90, nil, { 24 })
	end
	notes (release, 0x80, 40, second > 0 and { 0, 24 } or nil)

	shm:atomic_set_int (3, shm:atomic_get_int (3) + count)
	shm:atomic_set_int (8, shm:atomic_get_int (8) + note_events)
	if count > shm:atomic_get_int (9) then
		shm:atomic_set_int (9, count)
	end
	clock = to
	if clock > release + 16 then
		clock = -1
		shm:atomic_set_int (6, 0)
	end
end

function dsp_run (_, _, n_samples)
	run (n_samples)
end
