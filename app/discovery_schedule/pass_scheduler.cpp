#include "app/discovery_schedule/pass_scheduler.h"

namespace app {

void PassScheduler::Request() {
  if (stopped_) return;
  if (Running()) {
    pending_ = true;
    return;
  }
  StartedPass started;
  const unsigned number = passNumber_ + 1;
  if (!host_.startPass || !host_.startPass(number, started)) return;
  passNumber_ = number;
  current_ = std::move(started);
  running_ = true;
  pending_ = false;
}

void PassScheduler::Gather() {
  if (stopped_ || timerArmed_) return;
  if (!host_.armTimer || !host_.armTimer()) {
    Request();
    return;
  }
  timerArmed_ = true;
}

void PassScheduler::OnGatherTimer() {
  if (host_.disarmTimer) host_.disarmTimer();
  timerArmed_ = false;
  Request();
}

void PassScheduler::OnPassEnded(const void* pass, unsigned passNumber) {
  if (pass != current_.pass || passNumber != passNumber_) return;
  // The pass has delivered everything; what is left of its thread touches nothing of the window's.
  running_ = false;
  current_ = StartedPass{};
  if (pending_) Request();
}

void PassScheduler::OnRecordsPurged() {
  if (!passAfterPurge_) return;
  passAfterPurge_ = false;
  Gather();
}

void PassScheduler::Stop() { stopped_ = true; }

void PassScheduler::DropTimer() {
  if (timerArmed_ && host_.disarmTimer) host_.disarmTimer();
  timerArmed_ = false;
  // Without a window no timer can be armed again.
  host_.armTimer = nullptr;
  host_.disarmTimer = nullptr;
}

bool PassScheduler::Running() {
  if (!running_) return false;
  // Should its end message never arrive, a pass whose thread has ended is over all the same.
  DWORD exitCode = 0;
  if (current_.thread && ::GetExitCodeThread(current_.thread.get(), &exitCode) && exitCode != STILL_ACTIVE)
    running_ = false;
  return running_;
}

}  // namespace app
