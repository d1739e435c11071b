// SPDX-License-Identifier: GPL-3.0-or-later
// Times a program's start to its main window mapped: watches the display's root for the map of a
// top-level window whose title starts with the given text, starts the program, and prints the
// milliseconds from the start to that map, the program's peak memory then, and its peak memory
// --hold milliseconds later (what it holds once started: some of it is built after the map).
// Usage: bench_StartProbe [--hold MS] TITLE PROGRAM [ARGS...]   (on $DISPLAY)
#include <xcb/xcb.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The monotonic clock is unaffected by changes to the system time; 2 s and 500,000 ns give 2000.5.
double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Takes the first property that is not empty, so WM_NAME counts only when _NET_WM_NAME gives no
// text. A failed reply, as for a window already destroyed, is passed over; an empty result means
// neither gave a title.
std::string title(xcb_connection_t* c, xcb_window_t window) {
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        if (!atom)
            continue;
        // The length is in 32-bit units: 256 reads at most 1024 bytes, and a longer title is cut.
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::free(atom);
        if (!property)
            continue;
        std::string text(static_cast<const char*>(xcb_get_property_value(property)),
                         std::size_t(xcb_get_property_value_length(property)));
        std::free(property);
        if (!text.empty())
            return text;
    }
    return {};
}

// Must be called before the process is reaped, while its /proc entry still exists; 0 means no
// figure was found.
long peakKiB(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* status = std::fopen(path, "r");
    if (!status)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atol(line + 6);
    }
    std::fclose(status);
    return kib;
}

} // namespace

int main(int argc, char** argv) {
    int holdMs = 0;
    if (argc > 2 && std::strcmp(argv[1], "--hold") == 0) {
        holdMs = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_StartProbe [--hold MS] TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_StartProbe: no display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const double start = nowMs();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "bench_StartProbe: cannot start %s\n", argv[2]);
        return 1;
    }
    double mapped = -1;
    long peak = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            const double at = nowMs();
            if (!map->override_redirect && title(c, map->window).rfind(wanted, 0) == 0) {
                mapped = at - start;
                peak = peakKiB(pid);
                std::free(event);
                break;
            }
        }
        std::free(event);
    }
    long held = peak;
    if (mapped >= 0 && holdMs > 0) {
        const timespec hold{holdMs / 1000, long(holdMs % 1000) * 1000000L};
        nanosleep(&hold, nullptr);
        held = peakKiB(pid);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    xcb_disconnect(c);
    if (mapped < 0)
        return 1;
    std::printf("%.2f %ld %ld\n", mapped, peak, held);
    return 0;
}
