// Time from NotifyPeers on one member to the change arriving in a peer's
// listener on the delivery thread: single changes (each starts the delivery
// thread anew, as an idle program does) and bursts of 10,000 changes, for a
// key-colour-sized value and for a macro-library-sized list.
#include "shape/ShapeList.h"
#include "shape/ShapeType.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
static_assert(sizeof(Rgba) == 4);

// The shape of a macro group: a header value with a name and a list of events.
struct EventRecord {
    int32_t key = 0, state = 0, delay = 0, flags = 0;
    friend bool operator==(const EventRecord&, const EventRecord&) = default;
};
struct HeaderRecord {
    std::wstring name;
    int32_t repeat = 0, mode = 0;
    friend bool operator==(const HeaderRecord&, const HeaderRecord&) = default;
};
struct GroupRecord {
    ShapeType<HeaderRecord, -1, 1, 1> header;
    ShapeList<EventRecord, -1> events;
    friend bool operator==(const GroupRecord& a, const GroupRecord& b) {
        return a.header == b.header && a.events == b.events;
    }
};

// Counts deliveries to a peer and remembers when the last one arrived.
struct Arrivals {
    std::atomic<uint64_t> count{0};
    std::atomic<int64_t> lastNanos{0};

    void Arrived() {
        lastNanos.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        count.fetch_add(1, std::memory_order_release);
    }
    void WaitFor(uint64_t expected) const {
        while (count.load(std::memory_order_acquire) < expected) std::this_thread::yield();
    }
};

template <class Value>
void ListenForArrivals(Value& peer, Arrivals& arrivals) {
    peer.SetListener(&arrivals, [&arrivals](int32_t, const auto*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
        arrivals.Arrived();
    }, false);
}

void FillLibrary(ShapeList<GroupRecord, 1>& library) {
    for (int g = 0; g < 10; ++g) {
        GroupRecord group;
        group.header.At(0).name = L"macro " + std::to_wstring(g);
        for (int e = 0; e < 109; ++e) group.events.Current().push_back(EventRecord{e, e % 2, 10, 0});
        library.Current().push_back(group);
    }
}

// Each benchmark changes the source so that the peer's content really differs.
void ChangeColours(ShapeType<Rgba, 1000, 108, 1>& value, uint64_t i) { value.At(i % 108).r = uint8_t(i); }
void ChangeLibrary(ShapeList<GroupRecord, 1>& value, uint64_t i) {
    value.Current().front().header.At(0).repeat = int32_t(i);
}

template <class Value, void (*Change)(Value&, uint64_t)>
void SingleChangeLatency(benchmark::State& state, Value& source, Value& peer) {
    Arrivals arrivals;
    ListenForArrivals(peer, arrivals);
    uint64_t sent = 0;
    for (auto _ : state) {
        Change(source, ++sent);
        WaitUntilChangesDelivered();  // the thread is idle again, as between user actions
        const auto start = Clock::now();
        source.NotifyPeers(0, false);
        arrivals.WaitFor(sent);
        state.SetIterationTime(
            std::chrono::duration<double>(Clock::duration(arrivals.lastNanos.load()) - start.time_since_epoch()).count());
    }
    WaitUntilChangesDelivered();
    peer.SetListener(nullptr, nullptr, false);
}

template <class Value, void (*Change)(Value&, uint64_t)>
void BurstThroughput(benchmark::State& state, Value& source, Value& peer) {
    constexpr uint64_t kBurst = 10000;
    Arrivals arrivals;
    ListenForArrivals(peer, arrivals);
    uint64_t sent = 0;
    for (auto _ : state) {
        for (uint64_t i = 0; i < kBurst; ++i) {
            Change(source, ++sent);
            source.NotifyPeers(0, false);
        }
        arrivals.WaitFor(sent);
    }
    WaitUntilChangesDelivered();
    peer.SetListener(nullptr, nullptr, false);
    state.SetItemsProcessed(int64_t(sent));
}

void BM_ColoursSingleChange(benchmark::State& state) {
    ShapeType<Rgba, 1000, 108, 1> source, peer;
    SingleChangeLatency<decltype(source), ChangeColours>(state, source, peer);
}

void BM_ColoursBurst(benchmark::State& state) {
    ShapeType<Rgba, 1000, 108, 1> source, peer;
    BurstThroughput<decltype(source), ChangeColours>(state, source, peer);
}

void BM_MacroListSingleChange(benchmark::State& state) {
    ShapeList<GroupRecord, 1> source, peer;
    FillLibrary(source);
    source.NotifyPeers(0, false);
    WaitUntilChangesDelivered();
    SingleChangeLatency<decltype(source), ChangeLibrary>(state, source, peer);
}

void BM_MacroListBurst(benchmark::State& state) {
    ShapeList<GroupRecord, 1> source, peer;
    FillLibrary(source);
    source.NotifyPeers(0, false);
    WaitUntilChangesDelivered();
    BurstThroughput<decltype(source), ChangeLibrary>(state, source, peer);
}

BENCHMARK(BM_ColoursSingleChange)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColoursBurst)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MacroListSingleChange)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MacroListBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
