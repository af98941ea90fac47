#pragma once
// The party that owns a long operation run behind the progress dialog.
// Operation ids: 0 device search (device page), 1 installation job (frame).

class CBackgroundTaskListener {
public:
    virtual ~CBackgroundTaskListener() = default;
    // Performs the operation on the runner thread and returns its result.
    // A listener answers 0 for an id it does not serve.
    virtual int OnTaskExecute(int taskId) = 0;
    // Asks the running operation to stop early; user-interface thread, must
    // return at once. Whatever flag it raises must be guarded, since
    // OnTaskExecute is running meanwhile.
    virtual void OnTaskCancel(int taskId) = 0;
    // The end of the operation, on the user-interface thread: the value
    // OnTaskExecute returned, or 100 when the runner thread could not start.
    virtual void OnTaskCompleted(int taskId, int result) = 0;
};

// Result passed to OnTaskCompleted when OnTaskExecute never ran.
constexpr int kBackgroundTaskNotStarted = 100;
