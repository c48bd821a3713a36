// A stream buffer that forwards to another and counts the characters that pass, so a caller can
// tell whether something was printed.
#pragma once

#include <cstddef>
#include <streambuf>

// Counts what passes through to the stream it stands in for, so the shell knows whether a
// command printed anything.
class CountingBuffer : public std::streambuf {
  public:
    explicit CountingBuffer(std::streambuf* target) : target_(target) {}
    std::size_t Count() const { return count_; }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        ++count_;
        return target_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        count_ += static_cast<std::size_t>(size);
        return target_->sputn(data, size);
    }
    int sync() override { return target_->pubsync(); }

  private:
    std::streambuf* target_;
    std::size_t count_ = 0;
};
