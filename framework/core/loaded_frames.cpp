/*
 * Keeps a process-wide table from frame handle to message gaps, with each access made under one
 * mutex. Table and mutex are function-local statics built on first use, so callers need no set-up
 * step.
 */
#include "framework/core/loaded_frames.h"

#include <map>
#include <mutex>

namespace mko::core {

namespace {

// Frames are loaded in the window's thread and read by a trace's thread.
std::mutex& framesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The caller must hold framesMutex() for as long as it uses the reference.
std::map<int, std::vector<uint16_t>>& frames()
{
    static std::map<int, std::vector<uint16_t>> loaded;
    return loaded;
}

} // namespace

void note_loaded_frame(int frame, std::vector<uint16_t> gapsUs)
{
    const std::lock_guard<std::mutex> lock(framesMutex());
    frames()[frame] = std::move(gapsUs);
}

void forget_loaded_frame(int frame)
{
    const std::lock_guard<std::mutex> lock(framesMutex());
    frames().erase(frame);
}

std::vector<uint16_t> loaded_frame_gaps(int frame)
{
    const std::lock_guard<std::mutex> lock(framesMutex());
    const auto found = frames().find(frame);
    // The gaps are copied while the lock is held, so a later reload cannot change what the caller
    // reads.
    return found == frames().end() ? std::vector<uint16_t>() : found->second;
}

} // namespace mko::core
