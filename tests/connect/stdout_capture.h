// Captures standard output for the lifetime of the object (the hardware thread prints its
// progress there); a failed assertion that leaves the scope still ends the capture.
#pragma once

#include <gtest/gtest.h>
#include <cstdio>
#include <string>

class STDOUT_CAPTURE {
public:
    STDOUT_CAPTURE() { testing::internal::CaptureStdout(); }
    // An assertion that left early printed its failure into the capture: show it.
    ~STDOUT_CAPTURE()
    {
        if (capturing_)
            std::fputs(take().c_str(), stdout);
    }
    STDOUT_CAPTURE(const STDOUT_CAPTURE &) = delete;
    STDOUT_CAPTURE &operator=(const STDOUT_CAPTURE &) = delete;

    // Ends the capture and returns everything printed since it began.
    const std::string &take()
    {
        if (capturing_) {
            text_ = testing::internal::GetCapturedStdout();
            capturing_ = false;
        }
        return text_;
    }

private:
    bool capturing_ = true;
    std::string text_;
};
