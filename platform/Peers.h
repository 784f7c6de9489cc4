#pragma once
// The peers: what a backend makes to realise a component on its host. A component owns its peer
// and tells it about each change; the peer tells the component what the host reports. Below the
// components, so it names them only by declaration.
#include <cstdint>
#include <memory>

#include "platform/Types.h"

namespace brellow::plat {

class TImage;
class TSpeedButton;
class TPanel;

class ITimerPeer {
 public:
  virtual ~ITimerPeer() = default;
  // Arms the timer for `interval` ms from now when enabled, disarms it otherwise. Called only
  // when the enabled state or the interval actually changes.
  virtual void Update(bool enabled, unsigned interval) = 0;
};

// One control inside its form's window. Owned by the control, made by the form's peer, and gone
// before the form's peer goes.
class IControlPeer {
 public:
  virtual ~IControlPeer() = default;
  // Shows the control's model again: place, size, visibility and what it shows (picture,
  // caption). Called once the peer is made and on each change of the control.
  virtual void Update() = 0;
};

class IPanelPeer : public IControlPeer {
 public:
  // The native window the media player draws into; made on first use.
  virtual std::uintptr_t NativeHandle() = 0;
};

class IFormPeer {
 public:
  virtual ~IFormPeer() = default;
  // Geometry and visibility follow the form's model; the peer only realises them.
  virtual void SetGeometry(int left, int top, int width, int height) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void BringToFront() = 0;
  // One factory per kind of control: a control lives in its form's window, so the form's peer
  // makes its peer. A panel fills the form whatever its own bounds.
  virtual std::unique_ptr<IControlPeer> CreateImage(TImage& image) = 0;
  virtual std::unique_ptr<IControlPeer> CreateButton(TSpeedButton& button) = 0;
  virtual std::unique_ptr<IPanelPeer> CreatePanel(TPanel& panel) = 0;
};

class ITrayIconPeer {
 public:
  virtual ~ITrayIconPeer() = default;
  // Puts the icon into the notification area; false when it is refused or there is none.
  virtual bool Show() = 0;
  // Removes it; a refusal is ignored.
  virtual void Remove() = 0;
};

class IRemotePeer {
 public:
  virtual ~IRemotePeer() = default;
  // The state is no longer `before`; the peer tells its clients what differs.
  virtual void Changed(const TRemoteState& before, const TRemoteState& now) = 0;
};

}  // namespace brellow::plat
