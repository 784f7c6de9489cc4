/*
 * Connects the program's state and commands to a backend peer. The constructor registers Refresh
 * as an event observer keyed by this component, and only then asks the factory for a peer; the
 * destructor removes the observer. Commands from the peer are logged and then run through the
 * program's Dispatch, so the observers, Refresh among them, announce any change right after the
 * handler. Refresh reads the state through the program's callbacks, keeps the watch running only
 * while a song plays, and hands the peer only what changed since the last announcement.
 */
#include "platform/RemoteControl.h"

#include <string>

#include "platform/Backend.h"
#include "platform/Diagnostics.h"

namespace brellow::plat {

namespace {

const char* CommandName(TRemoteCommand command) {
  switch (command) {
    case TRemoteCommand::Play:
      return "Play";
    case TRemoteCommand::Pause:
      return "Pause";
    case TRemoteCommand::PlayPause:
      return "PlayPause";
    case TRemoteCommand::Stop:
      return "Stop";
    case TRemoteCommand::Next:
      return "Next";
    case TRemoteCommand::Previous:
      return "Previous";
    case TRemoteCommand::Quit:
      return "Quit";
  }
  // Reached only for a value outside the enumerators, since the switch names each one.
  return "?";
}

}  // namespace

TRemoteControl::TRemoteControl(IProgram& program)
    : TRemoteControl(program, [](TRemoteControl& self) {
        return self.Program().Backend().CreateRemoteControl(self);
      }) {}

TRemoteControl::TRemoteControl(IProgram& program, const TPeerFactory& makePeer)
    : TComponent(program) {
  watch_.SetEnabled(false);
  watch_.SetInterval(WatchIntervalMs);
  // The tick itself has nothing to do: every dispatched event ends in Refresh.
  watch_.OnTimer = [](TObject*) {};
  Program().AddEventObserver(this, [this] { Refresh(); });
  peer_ = makePeer(*this);
}

TRemoteControl::~TRemoteControl() {
  Program().RemoveEventObserver(this);
}

TRemoteState TRemoteControl::State() const {
  return OnReadState ? OnReadState() : TRemoteState{};
}

std::int64_t TRemoteControl::Position() const {
  return OnReadPosition ? OnReadPosition() : 0;
}

std::int64_t TRemoteControl::Length() const {
  return OnReadLength ? OnReadLength() : -1;
}

void TRemoteControl::Command(TRemoteCommand command) {
  Diagnose(std::string("remote: ") + CommandName(command));
  Program().Dispatch([this, command] {
    if (OnCommand) OnCommand(command);
  });
}

void TRemoteControl::SetShuffle(bool on) {
  Diagnose(std::string("remote: shuffle ") + (on ? "on" : "off"));
  Program().Dispatch([this, on] {
    if (OnSetShuffle) OnSetShuffle(on);
  });
}

void TRemoteControl::Refresh() {
  if (!peer_) return;  // no one to tell: no reading, and no watch
  const TRemoteState now = State();
  watch_.SetEnabled(now.Status == TPlaybackStatus::Playing);
  // An unchanged state is not announced, so a watch tick during play costs only the reading.
  if (now == announced_) return;
  const TRemoteState before = announced_;
  announced_ = now;
  if (peer_) peer_->Changed(before, now);
}

}  // namespace brellow::plat
