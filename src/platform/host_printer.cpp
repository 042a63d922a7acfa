#include "platform/host_printer.h"

#include "platform/failure.h"

namespace stavorix::platform {

// First cut: no print server is reached yet, so every job is refused as "printer not ready".
struct CupsPrinter::Job {};

CupsPrinter::~CupsPrinter() { closeJob(true); }
void CupsPrinter::startJob() { throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen); }
void CupsPrinter::printLine(std::string_view) {
  throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerLine);
}
void CupsPrinter::finishJob() {}
void CupsPrinter::closeJob(bool) {
  delete job_;
  job_ = nullptr;
}

}  // namespace stavorix::platform
