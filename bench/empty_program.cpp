// Does nothing: whole runs of fenview are timed against this.
int main()
{
    return 0;
}
