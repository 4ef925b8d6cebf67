// The function that makes one of the window's replaceable parts (sound
// input, output, device list, transmitter): the program installs the real
// one at start, tests a fake. Installing and making may run on different
// threads.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

template <class T, class... Args> class TFabricaReemplazable
{
  public:
    using Funcion = std::function<std::unique_ptr<T>(Args...)>;

    void Fijar(Funcion f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        funcion_ = std::move(f);
    }

    // What the installed function makes; nullptr with none installed.
    std::unique_ptr<T> Crear(Args... args) const
    {
        Funcion f;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            f = funcion_;
        }
        return f ? f(std::forward<Args>(args)...) : nullptr;
    }

  private:
    mutable std::mutex mutex_;
    Funcion funcion_;
};
