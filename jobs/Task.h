#pragma once

// One unit of work for a CTaskQueue. Derived tasks carry their inputs and
// their outcome; the queue only borrows them and never deletes one.
class CTask {
public:
    virtual ~CTask() = default;
    // Performs the work on the calling worker thread.
    virtual void Run() {}
};
