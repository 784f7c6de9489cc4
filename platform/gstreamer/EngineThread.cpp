#include "platform/gstreamer/EngineThread.h"

#include <deque>

namespace brellow::gst {

namespace {

// How often a playing medium's position is taken: the program's watch looks once a second.
constexpr auto PollInterval = std::chrono::milliseconds(100);
// Ending the thread closes its medium, which the owner has already closed, so this is short.
constexpr auto EndTimeout = std::chrono::seconds(2);

}  // namespace

EngineThread::EngineThread(GstEngineOptions options, ReportSink report)
    : mailbox_(std::make_shared<EngineMailbox>()) {
  std::promise<void> ended;
  ended_ = ended.get_future();
  // The thread owns its own share of the mailbox, so it can outlive this object when abandoned.
  thread_ = std::thread(&EngineThread::Loop, mailbox_, std::move(options), std::move(report),
                        std::move(ended));
}

EngineThread::~EngineThread() {
  if (!thread_.joinable()) return;
  mailbox_->End();
  if (ended_.wait_for(EndTimeout) == std::future_status::ready)
    thread_.join();
  else
    Abandon();
}

void EngineThread::Abandon() {
  mailbox_->Abandon();
  if (thread_.joinable()) thread_.detach();
}

std::future<EngineThread::Outcome> EngineThread::Run(std::function<void(GstMedium&)> task) {
  auto done = std::make_shared<std::promise<Outcome>>();
  auto outcome = done->get_future();
  mailbox_->PostTask([done, task = std::move(task), mailbox = mailbox_.get()](GstMedium& medium) {
    Outcome result;
    try {
      task(medium);
    } catch (const plat::EMCIDeviceError& error) {
      result.failed = true;
      result.error = error.what();
    }
    result.report = medium.Report();
    result.order = mailbox->NextOrder();
    done->set_value(std::move(result));
  });
  return outcome;
}

void EngineThread::Loop(std::shared_ptr<EngineMailbox> mailbox, GstEngineOptions options,
                        ReportSink report, std::promise<void> ended) {
  {
    GstMedium medium(options, *mailbox);
    MediumReport reported;
    std::deque<EngineMailbox::BusMessage> messages;
    for (;;) {
      EngineMailbox::Task task;
      const auto wakeAt = medium.Playing() ? EngineClock::now() + PollInterval
                                           : EngineClock::now() + std::chrono::hours(1);
      if (!mailbox->Wait(wakeAt, messages, task)) break;
      for (const auto& message : messages) medium.Handle(message);
      messages.clear();
      if (task) {
        task(medium);  // its outcome carries the report, which the waiting owner takes over
        reported = medium.Report();
        continue;
      }
      medium.Poll(EngineClock::now());
      const MediumReport now = medium.Report();
      if (now == reported) continue;
      reported = now;
      const std::uint64_t order = mailbox->NextOrder();
      mailbox->ReportUnlessAbandoned([&] { report(order, reported); });
    }
    medium.Close();
  }
  ended.set_value();
}

}  // namespace brellow::gst
