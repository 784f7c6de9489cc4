#include "platform/MediaPlayer.h"

#include "platform/Backend.h"

namespace brellow::plat {

TMediaPlayer::TMediaPlayer(TComponent& owner)
    : TMediaPlayer(owner, owner.Program().Backend().CreateMediaEngine()) {}

TMediaPlayer::TMediaPlayer(TComponent& owner, std::unique_ptr<IMediaEngine> engine)
    : TOwnedComponent(owner), engine_(std::move(engine)) {}

TMediaPlayer::~TMediaPlayer() {
  if (display_) display_->OnDestroyHandle = nullptr;
  engine_->Close();
}

void TMediaPlayer::RequireOpen() const {
  if (!engine_->IsOpen()) throw EMCIDeviceError(NoDeviceOpenMessage);
}

void TMediaPlayer::Open() {
  openFileName_.clear();
  engine_->Open(FileName, display_ ? display_->Handle() : 0);
  openFileName_ = FileName;
}

void TMediaPlayer::Play() {
  RequireOpen();
  if (engine_->Position() == engine_->Length()) engine_->Seek(0);
  engine_->Play();
}

void TMediaPlayer::Pause() {
  RequireOpen();
  switch (engine_->Mode()) {
    case TMPModes::mpPlaying:
      engine_->Pause();
      break;
    case TMPModes::mpPaused:
      engine_->Resume();
      break;
    default:
      break;  // stopped, not ready, open: nothing
  }
}

void TMediaPlayer::Stop() {
  RequireOpen();
  engine_->Stop();
}

std::int64_t TMediaPlayer::Position() const {
  return engine_->IsOpen() ? engine_->Position() : 0;
}

std::int64_t TMediaPlayer::Length() const {
  RequireOpen();
  return engine_->Length();
}

bool TMediaPlayer::IsOpen() const {
  return engine_->IsOpen();
}

std::string TMediaPlayer::OpenFileName() const {
  return engine_->IsOpen() ? openFileName_ : std::string();
}

TMPModes TMediaPlayer::Mode() const {
  return engine_->Mode();
}

void TMediaPlayer::SetDisplay(TPanel* panel) {
  if (display_ && display_ != panel) display_->OnDestroyHandle = nullptr;
  display_ = panel;
  if (!panel) return;  // forgetting sends nothing: the medium keeps the window it has
  panel->OnDestroyHandle = [this, panel] { DisplayGoing(panel); };
  if (engine_->IsOpen() && engine_->HasVideo()) engine_->SetWindow(panel->Handle());
}

void TMediaPlayer::SetDisplayRect(const TRect& rect) {
  if (engine_->IsOpen() && engine_->HasVideo())
    engine_->SetRenderRect(rect.Left, rect.Top, rect.Width, rect.Height);
}

void TMediaPlayer::DisplayGoing(TPanel* panel) {
  // The window the video draws into is about to be destroyed: hand the medium back to its own
  // window first, so nothing draws into a window that no longer exists.
  if (display_ != panel) return;
  display_ = nullptr;
  if (engine_->IsOpen() && engine_->HasVideo()) engine_->SetWindow(0);
}

}  // namespace brellow::plat
