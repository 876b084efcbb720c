import time
t = time.process_time()
s = ""
for i in range(1, 20001):
    s = s + "host " + str(i) + " answered in " + str(i % 97) + " ms" + "\r\n"
print(time.process_time() - t, len(s))
