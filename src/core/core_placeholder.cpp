// Placeholder until the first core sources land.
