// When the main window runs its discovery passes. One pass at a time: a request while one runs is
// remembered, and one more pass follows when the running one has ended, so that a disk that came or
// went after the running pass looked is not missed. Device notifications are gathered for a short
// while into one pass: Windows announces one stick in several messages (its disk interface, each
// volume, and sometimes again as its driver settles), and a hub full of sticks in dozens.
//
// The scheduler owns no window and no thread: its host starts the passes and arms the gathering timer,
// so a test drives it with plain functions. Window's thread only.
#pragma once

#include <windows.h>

#include <functional>

#include "framework/unique_resource.h"

namespace app {

class PassScheduler {
 public:
  // A pass as its host started it: the object that names it in its end message, and a handle of the
  // host's own to its thread (none when the host cannot tell whether the thread still runs).
  struct StartedPass {
    const void* pass = nullptr;
    framework::unique_handle thread;
  };
  struct Host {
    // Starts pass number `passNumber`; false when no pass could start.
    std::function<bool(unsigned passNumber, StartedPass& started)> startPass;
    // Arms the gathering timer (it fires once, as OnGatherTimer); false when no timer could be armed.
    std::function<bool()> armTimer;
    std::function<void()> disarmTimer;
  };

  explicit PassScheduler(Host host) : host_(std::move(host)) {}
  PassScheduler(const PassScheduler&) = delete;
  PassScheduler& operator=(const PassScheduler&) = delete;

  // A pass now, or after the running one.
  void Request();
  // A disk or volume came or went: a pass once the gathering timer fires. The timer is not moved on by
  // later notifications, so a stream of them still gets a pass every interval. Without a timer the
  // pass is requested at once.
  void Gather();
  void OnGatherTimer();
  // The end message of a pass: only the pass started last counts (an earlier pass's object may have had
  // the same address).
  void OnPassEnded(const void* pass, unsigned passNumber);
  // A stick waits until the erasure that holds its number has ended and its record is purged.
  void WaitForPurge() noexcept { passAfterPurge_ = true; }
  // Records were purged: the stick that waited for one is looked for again.
  void OnRecordsPurged();
  // The window closes: no pass starts any more.
  void Stop();
  // The window is destroyed: the timer goes with it (requests later start a pass at once, unless
  // stopped).
  void DropTimer();

  // True when no pass runs and none is waiting to follow.
  bool Idle() { return !Running() && !pending_ && !timerArmed_; }
  bool Running();
  unsigned PassNumber() const noexcept { return passNumber_; }

 private:
  Host host_;
  StartedPass current_;
  unsigned passNumber_ = 0;      // of the pass started last
  bool running_ = false;         // from its start to its end message
  bool pending_ = false;         // a request came while it ran
  bool timerArmed_ = false;      // notifications are being gathered for the next pass
  bool passAfterPurge_ = false;  // a stick waits for its number's old record to be purged
  bool stopped_ = false;
};

}  // namespace app
