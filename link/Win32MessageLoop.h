#pragma once
// The message loop of the user-interface thread on Win32, shared by the event pump, Timer1
// and the serial port. One pass waits for the first of: a message for the thread (a window
// event, a wake-up posted from another thread), the next client that is due (a timer tick),
// or the longest wait given; then it dispatches the messages and serves the clients. It
// never spins: a pass that has nothing to do sleeps in MsgWaitForMultipleObjectsEx.
//
// Everything here belongs to the thread that uses it (the registry is per thread).

#include <chrono>

namespace tabsend::win32 {

using Clock = std::chrono::steady_clock;

// Something the loop serves on every pass of its thread.
class LoopClient {
  public:
    virtual ~LoopClient() = default;
    // When it next wants a pass of its own; Clock::time_point::max() for "no time of its own".
    virtual Clock::time_point due() const = 0;
    // Runs after the messages of every pass. Gives true when it did something a wait should
    // end for (a timer fired, a device changed state).
    virtual bool onPass(Clock::time_point now) = 0;
    // Event handles (HANDLE) whose signal should end a wait, so that the client's onPass runs
    // at once (bytes came in, a write finished). Writes at most `max` of them; gives how many.
    // A handle must stop being signalled, or stop being given, once onPass has run.
    virtual int waitHandles(void** handles, int max) {
        (void)handles;
        (void)max;
        return 0;
    }
};

// A client takes part in the passes of the calling thread from attach to detach. Detaching
// during a pass (from a client's own onPass or a message handler) is allowed.
void attach(LoopClient* client);
void detach(LoopClient* client);

// One pass, waiting at most `longest` (zero: only what is pending now). Gives true when a
// message was dispatched or a client did something.
bool runPass(Clock::duration longest);

// Sees each message of the calling thread's passes before it is dispatched (a window's
// dialog keys: Tab, arrows, Enter); gives true when it handled the message, which is then not
// dispatched. `msg` is a MSG*. None by default; null removes it.
using MessageFilter = bool (*)(void* msg);
void setMessageFilter(MessageFilter filter);

// The thread whose loop `wakeUp` reaches; set by the first attach or pass of a thread.
unsigned long loopThreadId();
// Ends the current wait of the loop's thread; callable from any thread (a console control
// handler runs on a thread of its own).
void wakeUp();

}  // namespace tabsend::win32
