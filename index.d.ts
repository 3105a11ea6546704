/** The package version, "0.18.0". Ignores any arguments. */
export function version(): string;
