#pragma once
// The frame of the in-process GUI benchmarks: one application object as in
// the real program (without its windows until the benchmark creates them),
// and a wait that runs the toolkit's own event loop.
#include <chrono>
#include <functional>
#include <string>

class wxEventLoopBase;
class LoopbackServer;

// Starts the toolkit (under xvfb-run when there is no display), runs `body`
// and returns its result; an exception leaving `body` is printed and fails.
int RunGuiBench(int argc, char** argv, const std::function<int()>& body);

// A one-pixel GIF picture.
const std::string& PixelGif();

// Runs the event loop until Done() is called or `timeout` passes; true when
// Done() was called. Unlike polling, this sleeps in the loop's own wait, so a
// handler runs as soon as its event arrives, as in the real program.
class LoopUntil {
public:
    bool Run(std::chrono::milliseconds timeout);
    void Done();
    void Reset() { done_ = false; }
    bool IsDone() const { return done_; }

private:
    bool done_ = false;
    wxEventLoopBase* loop_ = nullptr;  // the loop Run is in, if any
};
