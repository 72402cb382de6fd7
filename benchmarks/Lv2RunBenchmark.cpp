// SPDX-License-Identifier: GPL-3.0-or-later

// The LV2 plug-in's run() hosted through lilv, per event, beside a plug-in
// of our own that only copies its input sequence to its output (copy/),
// hosted the same way, in the same run. Blocks of 64, 512 and 2048 events,
// presses and releases in turn, of white keys under C major on the white
// keys, which plays every key itself (Switch keys and Program change on, the
// zone below the keys): the output is the input again. The
// input stays in its port from one iteration to the next, so only run()
// and the host's reset of the output ports are measured.

#include "Lv2TestHost.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr uint32_t blockSize = 4096;

// Presses and releases in turn across the block, two events a frame at most.
void fillBlock (tonvale::test::Lv2Instance& instance, int count)
{
    const int whiteKeys[] { 0, 2, 4, 5, 7, 9, 11 };
    for (int i = 0; i < count / 2; ++i)
    {
        const int key = 36 + 12 * ((i / 7) % 5) + whiteKeys[i % 7];
        const int frame = 2 * i * (int) blockSize / count;
        instance.midi (frame, { 0x90, key, 100 });
        instance.midi (frame + 1, { 0x80, key, 0 });
    }
}

void runBlocks (benchmark::State& state, tonvale::test::Lv2Host& host, bool tonvale)
{
    const int count = (int) state.range (0);
    if (! host.found())
    {
        state.SkipWithError ("the bundle was not found");
        return;
    }
    auto instance = host.instantiate();
    if (tonvale)
    {
        instance->set (tonvale::Setting::scale, 0);
        // Every event goes past the switch keys and program changes too; the
        // zone (C-1 to B0) lies below the block's keys.
        instance->set (tonvale::Setting::switches, 1);
        instance->set (tonvale::Setting::zone, -1);
        instance->set (tonvale::Setting::programs, 1);
    }
    fillBlock (*instance, count);
    instance->run (blockSize);
    const auto expected = instance->outputRows();

    for (auto _ : state)
    {
        instance->runAgain (blockSize);
        benchmark::ClobberMemory();
    }

    if ((int) instance->outputRows().size() != count || instance->outputRows() != expected)
        state.SkipWithError ("the block did not come out as it went in");
    state.SetItemsProcessed (state.iterations() * count);
}

void lv2Run (benchmark::State& state)
{
    tonvale::test::Lv2Host host;
    runBlocks (state, host, true);
}

void lv2Copy (benchmark::State& state)
{
    tonvale::test::Lv2Host host (TONVALE_COPY_BUNDLE_DIR, "https://tonvale.example/benchmarks/copy");
    runBlocks (state, host, false);
}

BENCHMARK (lv2Copy)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (lv2Run)->Arg (64)->Arg (512)->Arg (2048);

} // namespace

int main (int argc, char** argv)
{
    std::vector<tonvale::benchmarks::Comparison> comparisons;
    for (const int count : { 64, 512, 2048 })
        comparisons.push_back ({ "LV2 run of " + std::to_string (count) + " events, per event",
                                 "lv2Run/" + std::to_string (count),
                                 count,
                                 "lv2Copy/" + std::to_string (count),
                                 count });
    comparisons.push_back ({ "LV2 run of 2048 events, per event against 64", "lv2Run/2048", 2048, "lv2Run/64", 64 });
    return tonvale::benchmarks::runBenchmarks (argc, argv, std::move (comparisons));
}
