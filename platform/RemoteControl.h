#pragma once
// A remote control of the player: the desktop's media controls and media keys reach the player
// through it (on the Qt backend as MPRIS on the session bus). The program says how its state is
// read and what each command does; the backend's peer publishes that state and passes the
// commands in. The program's handlers never see the protocol. Nothing here includes Qt.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Components.h"
#include "platform/Peers.h"
#include "platform/Types.h"

namespace brellow::plat {

class TRemoteControl : public TComponent {
 public:
  // Takes its peer from the program's backend, and watches the program's events.
  explicit TRemoteControl(IProgram& program);
  // With a peer of the caller's making (tests put the peer on a bus of their own); the factory
  // may return nullptr.
  using TPeerFactory = std::function<std::unique_ptr<IRemotePeer>(TRemoteControl&)>;
  TRemoteControl(IProgram& program, const TPeerFactory& makePeer);
  ~TRemoteControl() override;
  TRemoteControl(const TRemoteControl&) = delete;
  TRemoteControl& operator=(const TRemoteControl&) = delete;

  // ----- filled in by the program -----
  std::function<TRemoteState()> OnReadState;
  std::function<std::int64_t()> OnReadPosition;  // ms into the current song
  std::function<std::int64_t()> OnReadLength;    // ms; -1 when not known
  std::function<void(TRemoteCommand)> OnCommand;
  std::function<void(bool)> OnSetShuffle;

  // ----- used by the peer -----
  TRemoteState State() const;
  std::int64_t Position() const;
  std::int64_t Length() const;
  // Both run under the program's exception display, like any other event, and the change
  // they make is announced before they return.
  void Command(TRemoteCommand command);
  void SetShuffle(bool on);

  // Compares the state with the one announced last and hands the peer any difference. Runs
  // after every event the program dispatches.
  void Refresh();
  // The interval of the watch that looks for the changes no event announces (a song reaching
  // its end changes the status by itself); it runs only while a song plays.
  static constexpr unsigned WatchIntervalMs = 50;

 private:
  std::unique_ptr<IRemotePeer> peer_;
  TRemoteState announced_;
  TTimer watch_{*this};
};

}  // namespace brellow::plat
