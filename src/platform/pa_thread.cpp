/*
 * Runs queued jobs in order on one worker thread per State. Submit wraps a job so that it marks
 * its Ticket done, and Run waits on that ticket for a bounded time. Abandon detaches the current
 * worker, sets its quit flag and moves the jobs it had not begun to a fresh State and thread. The
 * old worker holds its own shared_ptr to its State, so it can still finish its stuck job.
 */
#include "platform/pa_thread.h"

#include "platform/portaudio_backend.h"

namespace quorvel::platform {

PaThread::PaThread() { Spawn({}); }

PaThread::~PaThread() {
  std::unique_lock lock(state_->m);
  state_->quit = true;
  state_->cv.notify_all();
  const bool ended = state_->cv.wait_for(lock, std::chrono::milliseconds(kCallLimitMillis),
                                         [this] { return state_->exited; });
  lock.unlock();
  if (ended)
    thread_.join();
  else
    thread_.detach();
}

bool PaThread::Ticket::Wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, limit, [this] { return done_; });
}

void PaThread::Ticket::Finish() {
  std::lock_guard lock(m_);
  done_ = true;
  cv_.notify_all();
}

std::shared_ptr<PaThread::Ticket> PaThread::Submit(std::function<void()> call) {
  auto ticket = std::make_shared<Ticket>();
  Post([call = std::move(call), ticket] {
    call();
    ticket->Finish();
  });
  return ticket;
}

bool PaThread::Run(std::function<void()> call, std::chrono::milliseconds limit) {
  return Submit(std::move(call))->Wait(limit);
}

void PaThread::Post(std::function<void()> call) {
  std::lock_guard lock(state_->m);
  state_->jobs.push_back(std::move(call));
  state_->cv.notify_all();
}

void PaThread::Abandon() {
  std::deque<std::function<void()>> rest;
  {
    std::lock_guard lock(state_->m);
    // Emptied under the lock, so the old worker, should its call return, finds quit set and no
    // jobs left, and exits instead of running them a second time.
    rest.swap(state_->jobs);
    state_->quit = true;
  }
  thread_.detach();
  Spawn(std::move(rest));
}

void PaThread::Spawn(std::deque<std::function<void()>> jobs) {
  state_ = std::make_shared<State>();
  state_->jobs = std::move(jobs);
  thread_ = std::thread(&PaThread::Loop, state_);
}

void PaThread::Loop(std::shared_ptr<State> s) {
  std::unique_lock lock(s->m);
  for (;;) {
    s->cv.wait(lock, [&] { return s->quit || !s->jobs.empty(); });
    // Ends only on an empty queue, so jobs queued before quit still run.
    if (s->jobs.empty()) break;
    std::function<void()> job = std::move(s->jobs.front());
    s->jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // whatever it holds goes before the lock is taken again
    lock.lock();
  }
  s->exited = true;
  s->cv.notify_all();
}

}  // namespace quorvel::platform
