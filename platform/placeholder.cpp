// Placeholder so the platform library exists before its first module lands.
