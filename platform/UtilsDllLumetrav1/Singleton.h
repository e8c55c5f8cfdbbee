#pragma once

/// Process-wide instance of T, made on first use (thread-safe) and destroyed
/// at process exit in reverse order of creation.
template <typename T>
class Singleton
{
public:
    static T* instance()
    {
        static T object;
        return &object;
    }

    Singleton() = delete;
};
