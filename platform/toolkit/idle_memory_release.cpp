#include "platform/toolkit/internal/idle_memory_release.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <cstddef>

#include "platform/memory/internal/font_file_pages.h"
#include "platform/memory/internal/heap.h"
#include "platform/memory/internal/resident_size.h"

namespace toolkit {
namespace {

constexpr size_t kGrowth = 512 * 1024;

class IdleRelease : public QObject {
 public:
  explicit IdleRelease(QAbstractEventDispatcher* loop) : QObject(loop) {
    connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &IdleRelease::LoopWaits);
  }

 private:
  void LoopWaits() {
    // One read of a few bytes while nothing new was read; the release itself is rare.
    if (released_ && memory::ResidentFileBytes() < after_release_ + kGrowth) return;
    memory::ReleaseFontFilePages();
    memory::ReleaseFreedHeap();
    after_release_ = memory::ResidentFileBytes();
    released_ = true;
  }

  bool released_ = false;
  size_t after_release_ = 0;
};

}  // namespace

void ReleaseMemoryWhenIdle() {
  // Goes with the loop it watches; a later application's loop gets one of its own.
  static QPointer<IdleRelease> watching;
  QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
  if (loop && (!watching || watching->parent() != loop)) watching = new IdleRelease(loop);
}

}  // namespace toolkit
