#pragma once
// Marks a directory as in use by this program, so that a second program
// started in it can tell that its saves and the first one's would overwrite
// each other. The mark is an flock on the directory itself: a lock on the
// session file would be lost at its first save (a save renames a new file over
// it), and a lock file cannot be made in a directory the user cannot write.
// The lock ends with the process, however it ends, so a crash leaves no stale
// lock; and it is not handed to the programs this one starts.
#include <string>

class DirectoryLock {
public:
    enum class State {
        Held,           // this program holds the lock
        HeldElsewhere,  // another program holds it
        Unavailable,    // the directory cannot be locked (cannot be opened, no locks there)
    };

    // Tries once to take the lock on `directory`, without waiting.
    explicit DirectoryLock(const std::string& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    State GetState() const { return state_; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};
