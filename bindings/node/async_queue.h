#pragma once
// Runs tasks on the libuv thread pool and finishes them back on the
// JavaScript thread, one queue per Node.js environment (main thread or
// worker), kept in the environment's instance data.
//
// A pool thread that has finished a task takes the next one from the queue
// instead of going back to sleep, and lingers briefly when the queue is
// empty; finished tasks are handed back in batches, with one wake-up of the
// JavaScript thread for as many as are ready. So a steady stream of calls
// costs the JavaScript thread no thread wake-ups, which are the most
// expensive part of handing work to the pool. A thread keeps taking tasks
// for a bounded slice of time only, then returns to the pool, and only one
// more thread at a time is asked for, so other users of the pool (file
// system, DNS, crypto) get their turn.

#include <node_api.h>

#include "binding_error.h"

namespace morvane::node {

class AsyncTask {
 public:
  virtual ~AsyncTask() = default;
  // On a pool thread; no Node-API calls.
  virtual void run() noexcept = 0;
  // On the JavaScript thread after run(); the task is deleted right after.
  virtual void finish(napi_env env) noexcept = 0;
  // A task whose environment is torn down before it could be finished is
  // deleted without finish(): the destructor must not call Node-API.
};

// Queues `task`; on success the queue owns it, on failure the caller still
// does. The environment's event loop stays alive while tasks are queued.
[[nodiscard]] Result<void> submit_task(napi_env env, AsyncTask* task);

}  // namespace morvane::node
