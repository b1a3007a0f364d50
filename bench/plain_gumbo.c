/* The yardstick of bench_command_line: a plain C program that reads one file
   and parses it once with gumbo, parse errors off, and does nothing else. */
#include <gumbo.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: plain_gumbo FILE\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
        perror(argv[1]);
        return 2;
    }
    size_t size = 0, capacity = 64 * 1024;
    char* text = malloc(capacity);
    size_t count;
    while (text && (count = fread(text + size, 1, capacity - size, file)) > 0) {
        size += count;
        if (size == capacity) text = realloc(text, capacity *= 2);
    }
    fclose(file);
    if (!text) return 2;

    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, text, size);
    /* Something from the tree, so that the parse cannot be left out. */
    printf("%u nodes under the root\n", output->root->v.element.children.length);
    gumbo_destroy_output(&options, output);
    free(text);
    return 0;
}
