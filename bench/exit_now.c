/* A graded program that ends at once: what the box costs, and nothing else. */
int main(void) {
    return 0;
}
