// Several programs of one folder at the same moment: each a forked child
// of the test that runs its part and ends with its result, so each has a
// process of its own (its own locks, its own memory from the fork on).
#pragma once

#include <functional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace orvtest
{

// Runs `parte(i)` for i = 0..n-1, each in a child process, all at once;
// the children's exit status is their part's result (0: done). Returns how
// many ended otherwise (or could not be started).
inline int EnProgramas(int n, const std::function<int(int i)> &parte)
{
    std::vector<pid_t> hijos;
    int fallos = 0;
    for (int i = 0; i < n; ++i) {
        const pid_t h = ::fork();
        if (h == 0)
            ::_exit(parte(i));
        if (h < 0)
            ++fallos;
        else
            hijos.push_back(h);
    }
    for (const pid_t h : hijos) {
        int estado = 0;
        if (::waitpid(h, &estado, 0) != h || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
            ++fallos;
    }
    return fallos;
}

} // namespace orvtest
