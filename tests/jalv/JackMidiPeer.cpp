// SPDX-License-Identifier: GPL-3.0-or-later

// A JACK client that plays MIDI into another client and records what comes
// back, for tests that drive a plug-in host through JACK.
//
// usage: TonvaleJackPeer --wait-server SECONDS
//        TonvaleJackPeer TARGET_CLIENT
//
// The first form returns once a JACK server (JACK_DEFAULT_SERVER) answers.
// The second connects its MIDI output to every MIDI input of TARGET_CLIENT
// and every MIDI output of it to its own input, then reads commands, one a
// line, from standard input:
//
//   send HEX...      queue one event, its bytes in hexadecimal
//   flush SECONDS    play the queued events in one cycle, one frame apart,
//                    followed by a marker (a system-exclusive message of its
//                    own); then print every event that came back before the
//                    marker, one a line as "FRAME HEX...", and "end"; or
//                    "lost" when the marker has not come back in time
//   quit
//
// Waiting on the marker rather than on a time makes the answer complete on
// a busy machine: events go through the host in order, so everything played
// before the marker has come back when it does.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr size_t ringBytes = 1 << 20;
constexpr std::uint8_t markerHead[] { 0xF0, 0x7D, 0x54, 0x56 };

struct Peer
{
    jack_client_t* client = nullptr;
    jack_port_t* output = nullptr;
    jack_port_t* input = nullptr;
    // Batches to play: a 32-bit byte count, then that many bytes of events,
    // each a 32-bit size and its bytes. One write per batch, so the audio
    // thread sees a batch whole or not at all.
    jack_ringbuffer_t* toPlay = nullptr;
    // Events that came back: frame time, size, bytes.
    jack_ringbuffer_t* received = nullptr;
    std::vector<std::uint8_t> batch = std::vector<std::uint8_t> (ringBytes);
};

std::uint32_t readU32 (const std::uint8_t* bytes)
{
    std::uint32_t value;
    std::memcpy (&value, bytes, sizeof value);
    return value;
}

int process (jack_nframes_t numFrames, void* arg)
{
    auto& peer = *static_cast<Peer*> (arg);

    auto* out = jack_port_get_buffer (peer.output, numFrames);
    jack_midi_clear_buffer (out);

    std::uint32_t batchBytes;
    if (jack_ringbuffer_peek (peer.toPlay, reinterpret_cast<char*> (&batchBytes), sizeof batchBytes)
            == sizeof batchBytes
        && jack_ringbuffer_read_space (peer.toPlay) >= sizeof batchBytes + batchBytes)
    {
        jack_ringbuffer_read_advance (peer.toPlay, sizeof batchBytes);
        jack_ringbuffer_read (peer.toPlay, reinterpret_cast<char*> (peer.batch.data()), batchBytes);

        jack_nframes_t frame = 0;
        for (size_t at = 0; at + 4 <= batchBytes;)
        {
            const auto size = readU32 (peer.batch.data() + at);
            jack_midi_event_write (out, frame, peer.batch.data() + at + 4, size);
            at += 4 + size;
            frame = std::min (frame + 1, numFrames - 1);
        }
    }

    auto* in = jack_port_get_buffer (peer.input, numFrames);
    const auto cycleStart = jack_last_frame_time (peer.client);
    const auto count = jack_midi_get_event_count (in);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get (&event, in, i) != 0)
            continue;

        const std::uint32_t header[] { cycleStart + event.time, static_cast<std::uint32_t> (event.size) };
        if (jack_ringbuffer_write_space (peer.received) < sizeof header + event.size)
            continue;
        jack_ringbuffer_write (peer.received, reinterpret_cast<const char*> (header), sizeof header);
        jack_ringbuffer_write (peer.received, reinterpret_cast<const char*> (event.buffer), event.size);
    }
    return 0;
}

jack_client_t* openClient (const char* name) { return jack_client_open (name, JackNoStartServer, nullptr); }

int waitForServer (double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double> (seconds);
    while (Clock::now() < deadline)
    {
        if (auto* client = openClient ("tonvale-wait"))
        {
            jack_client_close (client);
            return 0;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    std::cerr << "no JACK server answered\n";
    return 1;
}

std::vector<std::string> portsOf (jack_client_t* client, const std::string& target, unsigned long flags)
{
    std::vector<std::string> names;
    const auto pattern = "^" + target + ":";
    if (const char** ports = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, flags))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            names.emplace_back (*port);
        jack_free (ports);
    }
    return names;
}

// Waits for the target's MIDI ports, which it registers as it starts, and
// tries again until both connections hold.
bool connectTo (Peer& peer, const std::string& target, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double> (seconds);
    while (Clock::now() < deadline)
    {
        for (const auto& port : portsOf (peer.client, target, JackPortIsInput))
            if (! jack_port_connected_to (peer.output, port.c_str()))
                jack_connect (peer.client, jack_port_name (peer.output), port.c_str());
        for (const auto& port : portsOf (peer.client, target, JackPortIsOutput))
            if (! jack_port_connected_to (peer.input, port.c_str()))
                jack_connect (peer.client, port.c_str(), jack_port_name (peer.input));

        if (jack_port_connected (peer.output) > 0 && jack_port_connected (peer.input) > 0)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

struct Event
{
    std::uint32_t frame;
    std::vector<std::uint8_t> bytes;
};

bool readEvent (Peer& peer, Event& event)
{
    std::uint32_t header[2];
    if (jack_ringbuffer_read_space (peer.received) < sizeof header)
        return false;
    jack_ringbuffer_read (peer.received, reinterpret_cast<char*> (header), sizeof header);
    event.frame = header[0];
    event.bytes.resize (header[1]);
    jack_ringbuffer_read (peer.received, reinterpret_cast<char*> (event.bytes.data()), header[1]);
    return true;
}

std::vector<std::uint8_t> markerFor (unsigned serial)
{
    std::vector<std::uint8_t> marker (std::begin (markerHead), std::end (markerHead));
    for (int shift = 21; shift >= 0; shift -= 7)
        marker.push_back (static_cast<std::uint8_t> ((serial >> shift) & 0x7F));
    marker.push_back (0xF7);
    return marker;
}

// The marker's serial, or -1 for any other event.
long serialOf (const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() != sizeof markerHead + 5
        || ! std::equal (std::begin (markerHead), std::end (markerHead), bytes.begin()))
        return -1;
    long serial = 0;
    for (size_t i = sizeof markerHead; i < sizeof markerHead + 4; ++i)
        serial = (serial << 7) | bytes[i];
    return serial;
}

void appendEvent (std::vector<std::uint8_t>& batch, const std::vector<std::uint8_t>& bytes)
{
    const auto size = static_cast<std::uint32_t> (bytes.size());
    const auto* sizeBytes = reinterpret_cast<const std::uint8_t*> (&size);
    batch.insert (batch.end(), sizeBytes, sizeBytes + sizeof size);
    batch.insert (batch.end(), bytes.begin(), bytes.end());
}

int run (const std::string& target)
{
    Peer peer;
    peer.client = openClient ("tonvale-peer");
    if (peer.client == nullptr)
    {
        std::cerr << "could not reach the JACK server\n";
        return 1;
    }
    peer.output = jack_port_register (peer.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    peer.input = jack_port_register (peer.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    peer.toPlay = jack_ringbuffer_create (ringBytes);
    peer.received = jack_ringbuffer_create (ringBytes);
    jack_set_process_callback (peer.client, process, &peer);
    if (peer.output == nullptr || peer.input == nullptr || jack_activate (peer.client) != 0)
    {
        std::cerr << "could not start the JACK client\n";
        return 1;
    }
    if (! connectTo (peer, target, 30.0))
    {
        std::cerr << "could not connect to the MIDI ports of " << target << "\n";
        return 1;
    }
    std::cout << "ready" << std::endl;

    std::vector<std::uint8_t> queued;
    std::vector<Event> pending;
    unsigned serial = 0;
    std::string line;
    while (std::getline (std::cin, line))
    {
        std::istringstream words (line);
        std::string command;
        words >> command;

        if (command == "send")
        {
            std::vector<std::uint8_t> bytes;
            std::string hex;
            while (words >> hex)
                bytes.push_back (static_cast<std::uint8_t> (std::stoul (hex, nullptr, 16)));
            appendEvent (queued, bytes);
        }
        else if (command == "flush")
        {
            double seconds = 30.0;
            words >> seconds;
            ++serial;
            appendEvent (queued, markerFor (serial));
            const auto batchBytes = static_cast<std::uint32_t> (queued.size());
            queued.insert (queued.begin(),
                           reinterpret_cast<const std::uint8_t*> (&batchBytes),
                           reinterpret_cast<const std::uint8_t*> (&batchBytes) + sizeof batchBytes);
            if (jack_ringbuffer_write_space (peer.toPlay) < queued.size())
            {
                std::cerr << "the batch is too long\n";
                return 1;
            }
            jack_ringbuffer_write (peer.toPlay, reinterpret_cast<const char*> (queued.data()), queued.size());
            queued.clear();

            bool found = false;
            const auto deadline = Clock::now() + std::chrono::duration<double> (seconds);
            while (! found && Clock::now() < deadline)
            {
                Event event;
                if (! readEvent (peer, event))
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                    continue;
                }
                const auto eventSerial = serialOf (event.bytes);
                if (eventSerial < 0)
                    pending.push_back (std::move (event));
                else if (eventSerial == static_cast<long> (serial))
                    found = true;
                else
                    // A batch reported lost came back late: what came with
                    // it was its own.
                    pending.clear();
            }

            if (! found)
            {
                std::cout << "lost" << std::endl;
                continue;
            }

            for (const auto& event : pending)
            {
                std::cout << event.frame;
                for (const auto byte : event.bytes)
                {
                    char hex[4];
                    std::snprintf (hex, sizeof hex, " %02x", byte);
                    std::cout << hex;
                }
                std::cout << "\n";
            }
            pending.clear();
            std::cout << "end" << std::endl;
        }
        else if (command == "quit")
        {
            break;
        }
        else if (! command.empty())
        {
            std::cerr << "unknown command: " << command << "\n";
            return 1;
        }
    }

    jack_deactivate (peer.client);
    jack_client_close (peer.client);
    jack_ringbuffer_free (peer.toPlay);
    jack_ringbuffer_free (peer.received);
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "--wait-server")
        return waitForServer (std::stod (argv[2]));
    if (argc == 2)
        return run (argv[1]);
    std::cerr << "usage: TonvaleJackPeer --wait-server SECONDS | TonvaleJackPeer TARGET_CLIENT\n";
    return 2;
}
