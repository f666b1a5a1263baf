#include "link/Win32MessageLoop.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

namespace tabsend::win32 {

namespace {

thread_local std::vector<LoopClient*> t_clients;
std::atomic<DWORD> g_loopThread{0};

void noteThread() {
    DWORD expected = 0;
    g_loopThread.compare_exchange_strong(expected, ::GetCurrentThreadId());
}

bool attached(LoopClient* c) {
    return std::find(t_clients.begin(), t_clients.end(), c) != t_clients.end();
}

// Milliseconds to wait for `span`, rounded up so that a wait never ends before a due time
// (ending early would only make the caller wait again at once).
DWORD waitMs(Clock::duration span) {
    if (span <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(span).count();
    return static_cast<DWORD>(std::min<long long>(ms, 0x7FFFFFFF));
}

thread_local MessageFilter t_filter = nullptr;

bool dispatchMessages() {
    bool any = false;
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Meant for the outer loop of the program: put it back for that loop to see.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return true;
        }
        any = true;
        if (t_filter != nullptr && t_filter(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return any;
}

}  // namespace

void setMessageFilter(MessageFilter filter) {
    t_filter = filter;
}

void attach(LoopClient* client) {
    noteThread();
    if (client != nullptr && !attached(client)) t_clients.push_back(client);
}

void detach(LoopClient* client) {
    std::erase(t_clients, client);
}

bool runPass(Clock::duration longest) {
    noteThread();
    auto now = Clock::now();
    Clock::time_point until = now + std::max(longest, Clock::duration::zero());
    for (LoopClient* c : t_clients) until = std::min(until, c->due());
    const DWORD ms = waitMs(until - now);
    if (ms > 0) {
        HANDLE handles[MAXIMUM_WAIT_OBJECTS - 1];
        int count = 0;
        for (LoopClient* c : t_clients) {
            const int room = static_cast<int>(std::size(handles)) - count;
            if (room > 0) count += c->waitHandles(reinterpret_cast<void**>(handles + count), room);
        }
        // MWMO_INPUTAVAILABLE: messages already in the queue end the wait too, not only
        // those that arrive during it.
        ::MsgWaitForMultipleObjectsEx(static_cast<DWORD>(count), count > 0 ? handles : nullptr, ms,
                                      QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    bool happened = dispatchMessages();
    now = Clock::now();
    // A copy: a client may detach itself or another one while it runs.
    const std::vector<LoopClient*> clients = t_clients;
    for (LoopClient* c : clients) {
        if (attached(c) && c->onPass(now)) happened = true;
    }
    return happened;
}

unsigned long loopThreadId() {
    return g_loopThread.load();
}

void wakeUp() {
    const DWORD thread = g_loopThread.load();
    if (thread != 0) ::PostThreadMessageW(thread, WM_NULL, 0, 0);
}

}  // namespace tabsend::win32
