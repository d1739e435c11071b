/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The peak resident memory of a command, for a bench that starts it:
 *   peakrss FILE COMMAND [ARG...]
 * runs COMMAND with the same standard streams and writes its peak in KiB to FILE. The command is
 * forked from this small program, so its peak is its own, not that of a large process that
 * started it (the kernel carries a process's peak across an exec). */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: peakrss FILE COMMAND [ARG...]\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) {
        perror("peakrss");
        return 1;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    fprintf(out, "%ld\n", usage.ru_maxrss);
    fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
