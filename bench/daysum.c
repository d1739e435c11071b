/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The floor of a day report: the history's day and month totals in plain C over a mapping of the
 * file, as bench/totals.awk sums them, with nothing a program has to do beyond that (no check of
 * a date, no locale, no output format):
 *   daysum Monitor.log
 * A line's day key is the text before its first blank, its duration the hh:mm:ss after its
 * second two-blank separator; runs of lines of one day make one day. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: daysum FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        perror(argv[1]);
        return 1;
    }
    if (info.st_size == 0) {
        printf("0 months, 0 days\n");
        return 0;
    }
    const char* data = mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) {
        perror(argv[1]);
        return 1;
    }
    const char* end = data + info.st_size;
    const char* day = NULL;
    size_t dayLength = 0;
    const char* month = NULL;
    size_t monthLength = 0;
    long long daySum = 0, total = 0;
    long days = 0, months = 0;
    for (const char* line = data; line < end;) {
        const char* eol = memchr(line, '\n', (size_t)(end - line));
        if (!eol)
            eol = end;
        const char* blank = memchr(line, ' ', (size_t)(eol - line));
        size_t keyLength = blank ? (size_t)(blank - line) : 0;
        if (keyLength != dayLength || memcmp(line, day, keyLength) != 0) {
            total += daySum;
            daySum = 0;
            ++days;
            day = line;
            dayLength = keyLength;
            /* The month: the key from its first "/" on. */
            const char* slash = memchr(line, '/', keyLength);
            const char* m = slash ? slash : line;
            size_t ml = keyLength - (size_t)(m - line);
            if (ml != monthLength || memcmp(m, month, ml) != 0) {
                ++months;
                month = m;
                monthLength = ml;
            }
        }
        /* The duration after the second two-blank separator. */
        const char* at = line;
        for (int separators = 0; separators < 2 && at < eol; ++at) {
            if (at[0] == ' ' && at + 1 < eol && at[1] == ' ') {
                ++separators;
                ++at;
            }
        }
        if (at + 8 <= eol)
            daySum += ((at[0] - '0') * 10 + (at[1] - '0')) * 3600 + ((at[3] - '0') * 10 + (at[4] - '0')) * 60 +
                      (at[6] - '0') * 10 + (at[7] - '0');
        line = eol + 1;
    }
    total += daySum;
    printf("%ld months, %ld days, %lld seconds\n", months, days, total);
    munmap((void*)data, (size_t)info.st_size);
    close(fd);
    return 0;
}
