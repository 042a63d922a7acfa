#pragma once
// The printer on the host: the CUPS default destination, one raw job per printout streamed a line at
// a time, every wait on the server bounded to a few seconds.

#include <string_view>

#include "platform/printer.h"

namespace stavorix::platform {

class CupsPrinter final : public LinePrinter {
 public:
  CupsPrinter() = default;
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  void startJob() override;
  void printLine(std::string_view cp437) override;
  void finishJob() override;

 private:
  struct Job;
  void closeJob(bool cancel);

  Job* job_ = nullptr;
};

}  // namespace stavorix::platform
