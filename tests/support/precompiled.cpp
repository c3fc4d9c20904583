// Carries the precompiled Qt headers that the test programs reuse; the
// headers come in through the compiler's forced include.
