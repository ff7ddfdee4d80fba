/* A library of the tests' own, linked only through its stubs, so that a run
   can go with it or without it. */
int lv_sample_add(int a, int b)
{
    return a + b;
}
