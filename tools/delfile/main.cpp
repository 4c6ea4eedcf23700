// Update companion, stand-in: started hidden after a verified download, it
// leaves everything as it is and exits.
int main()
{
    return 0;
}
