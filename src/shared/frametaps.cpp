/*
 * Keeps one program-wide list of callbacks, numbered from 1, and calls them in order of
 * registration. The list has no lock, so all calls belong on one thread.
 */
#include "frametaps.h"

#include <utility>
#include <vector>

namespace valmo {

namespace {

struct Taps {
    int nextId = 1;
    std::vector<std::pair<int, FrameTap>> list;
};

Taps& AllTaps()
{
    static Taps taps;
    return taps;
}

}  // namespace

int AddFrameTap(FrameTap tap)
{
    Taps& t = AllTaps();
    const int id = t.nextId++;
    t.list.emplace_back(id, std::move(tap));
    return id;
}

void RemoveFrameTap(int id)
{
    auto& list = AllTaps().list;
    std::erase_if(list, [id](const auto& entry) { return entry.first == id; });
}

void CallFrameTaps(const std::uint8_t* frame, int width, int height)
{
    auto& list = AllTaps().list;
    // A tap may remove itself; the index keeps the walk valid.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The copy keeps the callable alive while it runs, even if it changes the list.
        const FrameTap tap = list[i].second;
        if (tap)
            tap(frame, width, height);
    }
}

}  // namespace valmo
