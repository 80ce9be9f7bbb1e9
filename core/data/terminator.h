// The request to end the run. Plain code that must stop the program (a
// missing table file, a failed start-up) asks a terminator; the Qt layer
// fills it with one that leaves every nested modal loop and then the event
// loop, tests with one that records the request.
#pragma once

class TTerminator {
 public:
  virtual ~TTerminator() = default;
  // Asks the application to end. Returns at once: the caller goes on to its
  // own end and the loops unwind afterwards.
  virtual void Terminate() = 0;
};

// A terminator that only counts the requests (tests, tools without a loop).
class TRecordingTerminator : public TTerminator {
 public:
  void Terminate() override { ++requests_; }
  int Requests() const { return requests_; }

 private:
  int requests_ = 0;
};
