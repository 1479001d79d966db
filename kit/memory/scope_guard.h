// Runs a cleanup when the scope ends, on every return path, unless dismissed first.
//   ScopeGuard close_file{[&] { file->Close(file); }};
//   ...
//   close_file.Dismiss();   // the file now belongs to the caller
#pragma once

template <typename CLEANUP>
class ScopeGuard {
 public:
  explicit ScopeGuard(CLEANUP cleanup) : cleanup_(static_cast<CLEANUP&&>(cleanup)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() {
    if (armed_) cleanup_();
  }
  void Dismiss() { armed_ = false; }

 private:
  CLEANUP cleanup_;
  bool armed_ = true;
};
